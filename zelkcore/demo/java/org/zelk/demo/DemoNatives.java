package org.zelk.demo;

/**
 * The one thing the driver sets outside the bindings, as the C++ driver does: the peer-connection
 * factory's test options, the addresses connections gather candidates on (so the run never
 * leaves the machine) and the seeded link loss under their transports.
 */
final class DemoNatives {
  static {
    System.loadLibrary("zelk_demo_jni");
  }

  private DemoNatives() {}

  /** False when the engine has no peer-connection factory yet. */
  static native boolean nativeSetFactoryOptions(
      long engine, String[] addresses, int linkLossPercent, long linkSeed);
}
