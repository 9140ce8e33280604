package org.zelk.webrtc.sdk.bean;

/** Built by the natives from an engine record. */
public class ZELKCoreMediaPlayerStreamInfo {
  public final boolean hasVideo;
  public final boolean hasAudio;
  public final int width;
  public final int height;
  public final int audioSampleRate;
  public final int audioChannels;

  public ZELKCoreMediaPlayerStreamInfo(boolean hasVideo, boolean hasAudio, int width, int height, int audioSampleRate, int audioChannels) {
    this.hasVideo = hasVideo;
    this.hasAudio = hasAudio;
    this.width = width;
    this.height = height;
    this.audioSampleRate = audioSampleRate;
    this.audioChannels = audioChannels;
  }
}
