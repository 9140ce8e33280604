package com.zemtor;

/** The platform's built-in encoders. */
public class BuiltinVideoEncoderFactory implements VideoEncoderFactory {
  @Override
  public long createNativeVideoEncoderFactory() {
    return nativeCreateFactory();
  }

  private static native long nativeCreateFactory();
}
