package org.zelk.webrtc.sdk.bean;

public enum ZELKCoreVideoStreamType {
  BIG(0),
  SMALL(1),
  SUB(2);

  public final int nativeIndex;

  ZELKCoreVideoStreamType(int nativeIndex) {
    this.nativeIndex = nativeIndex;
  }

  /** The type of a native index; an unknown index gives null. */
  public static ZELKCoreVideoStreamType fromNativeIndex(int index) {
    for (ZELKCoreVideoStreamType type : values()) {
      if (type.nativeIndex == index) return type;
    }
    return null;
  }
}
