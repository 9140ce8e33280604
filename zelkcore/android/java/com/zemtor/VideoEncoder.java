package com.zemtor;

/** A Java encoder that is a native one. */
public interface VideoEncoder {
  /** A new native encoder; the caller owns it. */
  long createNativeVideoEncoder();
}
