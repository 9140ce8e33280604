package org.zelk.webrtc.sdk.bean;

/** Read by the natives through its getters. */
public class ZELKCoreVideoFrame {
  public long dataLength;
  public int bufferType;
  public int width;
  public int height;
  public long timestamp;
  public int rotation;
  public int pixelFormat;
  public byte[] data;

  public long getDataLength() { return dataLength; }
  public int getBufferType() { return bufferType; }
  public int getWidth() { return width; }
  public int getHeight() { return height; }
  public long getTimestamp() { return timestamp; }
  public int getRotation() { return rotation; }
  public int getPixelFormat() { return pixelFormat; }
  public byte[] getData() { return data; }
}
