package org.zelk.webrtc.sdk.bean;

/** Read by the natives through its getters. */
public class ZELKCoreMediaPlayerSource {
  public String path;
  public int id;
  public int loopCount;
  public boolean publish;
  public long startTimeMs;
  public boolean autoPlay = true;
  public int videoEncodeWidth;
  public int videoEncodeHeight;
  public int videoEncodeFps;
  public int videoEncodeBitrate;

  public String getPath() { return path; }
  public int getId() { return id; }
  public int getLoopCount() { return loopCount; }
  public boolean isPublish() { return publish; }
  public long getStartTimeMs() { return startTimeMs; }
  public boolean isAutoPlay() { return autoPlay; }
  public int getVideoEncodeWidth() { return videoEncodeWidth; }
  public int getVideoEncodeHeight() { return videoEncodeHeight; }
  public int getVideoEncodeFps() { return videoEncodeFps; }
  public int getVideoEncodeBitrate() { return videoEncodeBitrate; }
}
