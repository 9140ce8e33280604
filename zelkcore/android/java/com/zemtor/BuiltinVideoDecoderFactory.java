package com.zemtor;

/** The platform's built-in decoders. */
public class BuiltinVideoDecoderFactory implements VideoDecoderFactory {
  @Override
  public long createNativeVideoDecoderFactory() {
    return nativeCreateFactory();
  }

  private static native long nativeCreateFactory();
}
