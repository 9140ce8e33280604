package org.zelk.webrtc.sdk.bean;

/** Built by the natives from an engine record. */
public class ZELKCoreAudioFrame {
  public final byte[] data;
  public final int length;
  public final int sampleRate;
  public final int channels;
  public final long timestamp;

  public ZELKCoreAudioFrame(byte[] data, int length, int sampleRate, int channels, long timestamp) {
    this.data = data;
    this.length = length;
    this.sampleRate = sampleRate;
    this.channels = channels;
    this.timestamp = timestamp;
  }
}
