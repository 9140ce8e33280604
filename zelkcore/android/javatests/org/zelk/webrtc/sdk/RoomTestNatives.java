package org.zelk.webrtc.sdk;

/** Test-only natives for engines in rooms of the local service. */
final class RoomTestNatives {
  static {
    System.loadLibrary("zelkcore_so");
    System.loadLibrary("zelkcore_jni_testing");
  }

  private RoomTestNatives() {}

  /** The engine's HTTPS clients trust the service's CA. */
  static native boolean nativeTrustCa(String caPath);
  /** The engine's peer connections gather on loopback only. */
  static native void nativeLoopbackIce(long engine);
}
