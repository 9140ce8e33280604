package org.zelk.webrtc.sdk;

public class ZELKCoreRoomParams {
  public String appId;
  public String roomId;
  public String userId;
  public int roleType = 20;
  public String customInfo;
  public String fieldTrial;

  public String getAppId() { return appId; }
  public String getRoomId() { return roomId; }
  public String getUserId() { return userId; }
  public int getRoleType() { return roleType; }
  public String getCustomInfo() { return customInfo; }
  public String getFieldTrial() { return fieldTrial; }
}
