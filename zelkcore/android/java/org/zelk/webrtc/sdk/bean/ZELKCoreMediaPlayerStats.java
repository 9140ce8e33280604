package org.zelk.webrtc.sdk.bean;

/** Built by the natives from an engine record. */
public class ZELKCoreMediaPlayerStats {
  public final int m1;
  public final int m2;
  public final int m3;
  public final int m4;

  public ZELKCoreMediaPlayerStats(int m1, int m2, int m3, int m4) {
    this.m1 = m1;
    this.m2 = m2;
    this.m3 = m3;
    this.m4 = m4;
  }
}
