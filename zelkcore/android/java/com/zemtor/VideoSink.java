package com.zemtor;

/** Receives frames on the thread that delivers them; a frame is valid until onFrame returns. */
public interface VideoSink {
  void onFrame(VideoFrame frame);

  /** A preview sink keeps getting the live frames while the sent video is muted. */
  default boolean isPreview() {
    return false;
  }
}
