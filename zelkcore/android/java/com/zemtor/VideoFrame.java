package com.zemtor;

import java.nio.ByteBuffer;

/**
 * An I420 picture lent by native code: the planes are direct buffers over native memory and
 * are valid until release().
 */
public class VideoFrame {
  public final int width;
  public final int height;
  public final int rotation;  // degrees
  public final long timestampNs;
  public final ByteBuffer dataY;
  public final int strideY;
  public final ByteBuffer dataU;
  public final int strideU;
  public final ByteBuffer dataV;
  public final int strideV;
  private long nativeBuffer;

  VideoFrame(int width, int height, int rotation, long timestampNs, ByteBuffer dataY, int strideY,
      ByteBuffer dataU, int strideU, ByteBuffer dataV, int strideV, long nativeBuffer) {
    this.width = width;
    this.height = height;
    this.rotation = rotation;
    this.timestampNs = timestampNs;
    this.dataY = dataY;
    this.strideY = strideY;
    this.dataU = dataU;
    this.strideU = strideU;
    this.dataV = dataV;
    this.strideV = strideV;
    this.nativeBuffer = nativeBuffer;
  }

  /** Gives the native buffer back; the planes must not be read afterwards. */
  public synchronized void release() {
    if (nativeBuffer != 0) {
      nativeReleaseBuffer(nativeBuffer);
      nativeBuffer = 0;
    }
  }

  private static native void nativeReleaseBuffer(long buffer);
}
