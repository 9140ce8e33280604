package org.zelk.webrtc.sdk.bean;

/** Read by the natives through its getters. */
public class ZELKCoreGlobalConfig {
  public String hardCodecInfo;
  public String openglVersion;
  public boolean supportBuiltInAEC;
  public boolean supportBuiltInNS;
  public boolean supportBuiltInAGC;
  public String deviceInfo;
  public String version;
  public String userAgent;

  public String getHardCodecInfo() { return hardCodecInfo; }
  public String getOpenglVersion() { return openglVersion; }
  public boolean isSupportBuiltInAEC() { return supportBuiltInAEC; }
  public boolean isSupportBuiltInNS() { return supportBuiltInNS; }
  public boolean isSupportBuiltInAGC() { return supportBuiltInAGC; }
  public String getDeviceInfo() { return deviceInfo; }
  public String getVersion() { return version; }
  public String getUserAgent() { return userAgent; }
}
