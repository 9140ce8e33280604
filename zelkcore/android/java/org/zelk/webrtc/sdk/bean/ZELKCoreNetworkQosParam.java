package org.zelk.webrtc.sdk.bean;

/** Read by the natives through its getters. */
public class ZELKCoreNetworkQosParam {
  public int qosPreferencefIndex;
  public int streamTypeIndex;

  public int getQosPreferencefIndex() { return qosPreferencefIndex; }
  public int getStreamTypeIndex() { return streamTypeIndex; }
}
