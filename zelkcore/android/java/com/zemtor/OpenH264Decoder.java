package com.zemtor;

/** The native H.264 decoder. */
public class OpenH264Decoder {
  public static native boolean nativeIsSupported();
  /** A new native decoder; the caller owns it. */
  public static native long nativeCreateDecoder();
}
