package com.zemtor;

/** A Java encoder factory whose codecs are native ones. */
public interface VideoEncoderFactory {
  /** A new native factory; the caller owns it. */
  long createNativeVideoEncoderFactory();
}
