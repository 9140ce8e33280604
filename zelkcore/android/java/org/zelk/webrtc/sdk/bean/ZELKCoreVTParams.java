package org.zelk.webrtc.sdk.bean;

/** Read by the natives through its getters. */
public class ZELKCoreVTParams {
  public String appId;
  public String roomId;
  public String userId;
  public String userSig;

  public String getAppId() { return appId; }
  public String getRoomId() { return roomId; }
  public String getUserId() { return userId; }
  public String getUserSig() { return userSig; }
}
