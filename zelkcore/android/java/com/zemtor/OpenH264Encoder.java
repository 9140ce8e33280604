package com.zemtor;

/** The native H.264 encoder. */
public class OpenH264Encoder {
  public static native boolean nativeIsSupported();
  /** A new native encoder; the caller owns it. */
  public static native long nativeCreateEncoder();
}
