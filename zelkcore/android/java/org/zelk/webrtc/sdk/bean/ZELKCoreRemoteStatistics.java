package org.zelk.webrtc.sdk.bean;

/** Built by the natives from an engine record. */
public class ZELKCoreRemoteStatistics {
  public final String userId;
  public final int r1;
  public final int r2;
  public final int r3;
  public final int r4;
  public final int r5;
  public final int r6;
  public final int r7;
  public final int r8;
  public final int r9;
  public final int r10;
  public final int r11;
  public final int r12;
  public final int r13;
  public final int r14;
  public final int r15;
  public final ZELKCoreVideoStreamType streamType;

  public ZELKCoreRemoteStatistics(String userId, int r1, int r2, int r3, int r4, int r5, int r6, int r7, int r8, int r9, int r10, int r11, int r12, int r13, int r14, int r15, ZELKCoreVideoStreamType streamType) {
    this.userId = userId;
    this.r1 = r1;
    this.r2 = r2;
    this.r3 = r3;
    this.r4 = r4;
    this.r5 = r5;
    this.r6 = r6;
    this.r7 = r7;
    this.r8 = r8;
    this.r9 = r9;
    this.r10 = r10;
    this.r11 = r11;
    this.r12 = r12;
    this.r13 = r13;
    this.r14 = r14;
    this.r15 = r15;
    this.streamType = streamType;
  }
}
