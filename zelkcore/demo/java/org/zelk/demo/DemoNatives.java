package org.zelk.demo;

/**
 * The one thing the driver sets outside the bindings, as the C++ driver does: the addresses
 * peer connections gather candidates on, so the run never leaves the machine.
 */
final class DemoNatives {
  static {
    System.loadLibrary("zelk_demo_jni");
  }

  private DemoNatives() {}

  /** False when the engine has no peer-connection factory yet. */
  static native boolean nativeAllowNetworks(long engine, String[] addresses);
}
