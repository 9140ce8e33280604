package org.zelk.webrtc.sdk.bean;

/** Built by the natives from an engine record. */
public class ZELKCoreCollectionQuality {
  public final String userId;
  public final int quality;

  public ZELKCoreCollectionQuality(String userId, int quality) {
    this.userId = userId;
    this.quality = quality;
  }
}
