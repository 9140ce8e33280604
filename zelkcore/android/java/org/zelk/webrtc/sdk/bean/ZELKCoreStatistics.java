package org.zelk.webrtc.sdk.bean;

/** Built by the natives from an engine record. */
public class ZELKCoreStatistics {
  public final int appCpu;
  public final int systemCpu;
  public final int upLoss;
  public final int downLoss;
  public final int rtt;
  public final Long sendBytes;
  public final Long receiveBytes;
  public final ZELKCoreLocalStatistics[] localArray;
  public final int localCount;
  public final ZELKCoreRemoteStatistics[] remoteArray;
  public final int remoteCount;

  public ZELKCoreStatistics(int appCpu, int systemCpu, int upLoss, int downLoss, int rtt, Long sendBytes, Long receiveBytes, ZELKCoreLocalStatistics[] localArray, int localCount, ZELKCoreRemoteStatistics[] remoteArray, int remoteCount) {
    this.appCpu = appCpu;
    this.systemCpu = systemCpu;
    this.upLoss = upLoss;
    this.downLoss = downLoss;
    this.rtt = rtt;
    this.sendBytes = sendBytes;
    this.receiveBytes = receiveBytes;
    this.localArray = localArray;
    this.localCount = localCount;
    this.remoteArray = remoteArray;
    this.remoteCount = remoteCount;
  }
}
