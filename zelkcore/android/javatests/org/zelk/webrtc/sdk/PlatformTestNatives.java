package org.zelk.webrtc.sdk;

/** Test-only natives around the platform's own natives. */
final class PlatformTestNatives {
  static {
    System.loadLibrary("zelkcore_so");
    System.loadLibrary("zelkcore_jni_testing");
  }

  private PlatformTestNatives() {}

  /** Encodes test-pattern frames with `encoder`, decodes them with `decoder`; both are freed. */
  static native int nativeEncodeDecode(long encoder, long decoder, int frames);
  /** A native audio record, with a real device buffer or none. */
  static native long nativeCreateAudioRecord(boolean withBuffer);
  static native void nativeFreeAudioRecord(long record);
  /** The older record (which registers its class's natives), with a buffer or none. */
  static native long nativeCreateVoiceEngineRecord(boolean withBuffer);
  /** A peer connection factory that only keeps its rotation switch. */
  static native long nativeCreateRotationFactory();
  /** Native log lines from now on, each "severity|report|text". */
  static native void nativeStartLogCapture();
  static native String[] nativeTakeLog();
}
