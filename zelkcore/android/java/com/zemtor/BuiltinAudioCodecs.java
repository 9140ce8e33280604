package com.zemtor;

/** The built-in audio codec factories; each address carries one reference. */
public class BuiltinAudioCodecs {
  public static native long nativeCreateEncoderFactory();
  public static native long nativeCreateDecoderFactory();
  public static native void nativeReleaseEncoderFactory(long factory);
  public static native void nativeReleaseDecoderFactory(long factory);
}
