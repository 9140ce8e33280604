package com.zemtor;

/** A native video track source fed by Java with I420 pictures. */
public class VideoSource {
  /**
   * Hands one packed I420 picture (width x height luma, then the two chroma planes of
   * (width+1)/2 x (height+1)/2) to the source at `source`; false when the array is too short.
   */
  public static native boolean nativePushI420(long source, byte[] data, int width, int height,
      int rotation, long timestampNs);
  /** Drops the reference nativeCreateVideoSource took. */
  public static native void nativeReleaseSource(long source);
}
