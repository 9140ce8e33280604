package org.zelk.webrtc.sdk.bean;

public enum ZELKCoreVTResultType {
  NEW(0),
  CACHED(1),
  FAILED(2);

  public final int nativeIndex;

  ZELKCoreVTResultType(int nativeIndex) {
    this.nativeIndex = nativeIndex;
  }

  /** The type of a native index; an unknown index gives null. */
  public static ZELKCoreVTResultType fromNativeIndex(int index) {
    for (ZELKCoreVTResultType type : values()) {
      if (type.nativeIndex == index) return type;
    }
    return null;
  }
}
