package com.zemtor.voiceengine;

import java.nio.ByteBuffer;

/**
 * The older audio record: its native record registers these natives on this class when it is
 * made (they are not exported by name). Only the record volume does anything here.
 */
public class WebRtcAudioRecord {
  public static native void nativeCacheDirectBufferAddress(ByteBuffer buffer, long nativeAudioRecord);
  public static native void nativeDataIsRecorded(int bytes, long nativeAudioRecord);
  public static native void nativeSetRecordVolume(int volume, long nativeAudioRecord);
  public static native int nativeGetRecordVolume(long nativeAudioRecord);
}
