package com.zemtor;

/** Native sinks made for Java sinks. */
public class VideoTrack {
  public static native long nativeWrapSink(VideoSink sink);
  public static native void nativeFreeSink(long sink);
}
