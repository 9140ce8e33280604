package org.zelk.webrtc.sdk.bean;

/** Read by the natives through its getters. */
public class ZELKCoreVideoRotation {
  public int rotationIndex;

  public int getRotationIndex() { return rotationIndex; }
}
