package org.zelk.demo;

/**
 * The one thing the driver sets outside the bindings, as the C++ driver does: peer connections
 * gather candidates on loopback only, so the run never leaves the machine.
 */
final class DemoNatives {
  static {
    System.loadLibrary("zelk_demo_jni");
  }

  private DemoNatives() {}

  /** False when the engine has no peer-connection factory yet. */
  static native boolean nativeLoopbackIce(long engine);
}
