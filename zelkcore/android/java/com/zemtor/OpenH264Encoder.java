package com.zemtor;

/** The native H.264 encoder. */
public class OpenH264Encoder implements VideoEncoder {
  @Override
  public long createNativeVideoEncoder() {
    return nativeCreateEncoder();
  }

  public static native boolean nativeIsSupported();
  /** A new native encoder; the caller owns it. */
  public static native long nativeCreateEncoder();
}
