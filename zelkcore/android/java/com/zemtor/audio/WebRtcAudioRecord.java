package com.zemtor.audio;

/** The software record volume of a native audio record (no Android recording here). */
public class WebRtcAudioRecord {
  public static native void nativeSetRecordVolume(long nativeAudioRecord, int volume);
  public static native int nativeGetRecordVolume(long nativeAudioRecord);
}
