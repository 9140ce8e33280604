package org.zelk.webrtc.sdk.bean;

/** Built by the natives from an engine record. */
public class ZELKCoreVolumeInfo {
  public final String userId;
  public final int volume;
  public final int reserved;

  public ZELKCoreVolumeInfo(String userId, int volume, int reserved) {
    this.userId = userId;
    this.volume = volume;
    this.reserved = reserved;
  }
}
