package com.zemtor;

public class YuvHelper {
  /**
   * ABGR to I420 into the three planes; nothing is written when a stride is below its row's
   * width or an array is shorter than stride x rows.
   */
  public static native void nativeABGRToI420Old(byte[] src, int srcStride, int width, int height,
      byte[] dstY, int dstStrideY, byte[] dstU, int dstStrideU, byte[] dstV, int dstStrideV);
}
