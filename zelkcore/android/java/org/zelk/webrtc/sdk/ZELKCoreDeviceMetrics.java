package org.zelk.webrtc.sdk;

/** What the application tells the engine about the device; asked from several engine threads. */
public interface ZELKCoreDeviceMetrics {
  int getAppCpu();
  int getAppMemUsage();
  int getSysCpu();
  int getMemUsage();
  int getWifiStrength();
  String getNetworkType();
  String getVideoRenderStates(String userId, int streamType);
}
