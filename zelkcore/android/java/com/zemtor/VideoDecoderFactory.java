package com.zemtor;

/** A Java decoder factory whose codecs are native ones. */
public interface VideoDecoderFactory {
  /** A new native factory; the caller owns it. */
  long createNativeVideoDecoderFactory();
}
