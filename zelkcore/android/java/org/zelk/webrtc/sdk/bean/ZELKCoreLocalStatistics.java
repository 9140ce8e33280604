package org.zelk.webrtc.sdk.bean;

/** Built by the natives from an engine record. */
public class ZELKCoreLocalStatistics {
  public final int width;
  public final int height;
  public final int frameRate;
  public final int videoBitrate;
  public final int reserved;
  public final int audioBitrate;
  public final int availableSendBandwidth;
  public final ZELKCoreVideoStreamType streamType;

  public ZELKCoreLocalStatistics(int width, int height, int frameRate, int videoBitrate, int reserved, int audioBitrate, int availableSendBandwidth, ZELKCoreVideoStreamType streamType) {
    this.width = width;
    this.height = height;
    this.frameRate = frameRate;
    this.videoBitrate = videoBitrate;
    this.reserved = reserved;
    this.audioBitrate = audioBitrate;
    this.availableSendBandwidth = availableSendBandwidth;
    this.streamType = streamType;
  }
}
