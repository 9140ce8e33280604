package org.zelk.webrtc.sdk.bean;

/** Read by the natives through its getters. */
public class ZELKCoreVideoEncParam {
  public int codecType;
  public int videoWidth;
  public int videoHeight;
  public int videoFps;
  public int videoBitrate;
  public int orientationMode;

  public int getCodecType() { return codecType; }
  public int getVideoWidth() { return videoWidth; }
  public int getVideoHeight() { return videoHeight; }
  public int getVideoFps() { return videoFps; }
  public int getVideoBitrate() { return videoBitrate; }
  public int getOrientationMode() { return orientationMode; }
}
