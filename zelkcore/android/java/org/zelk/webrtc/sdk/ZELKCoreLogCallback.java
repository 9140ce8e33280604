package org.zelk.webrtc.sdk;

/** Engine log lines; isVerboseLogEnabled is asked once, when the callback is set. */
public interface ZELKCoreLogCallback {
  boolean isVerboseLogEnabled();
  void onLog(String message, Integer severity, String tag);
}
