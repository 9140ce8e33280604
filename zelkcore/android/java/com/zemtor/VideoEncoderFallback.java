package com.zemtor;

/** One native encoder over a primary and a fallback encoder. */
public class VideoEncoderFallback {
  /** A new native encoder; the caller owns it. */
  public static native long nativeCreateEncoder(VideoEncoder fallback, VideoEncoder primary);
}
