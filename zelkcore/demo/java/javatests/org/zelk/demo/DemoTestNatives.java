package org.zelk.demo;

/** Test-only natives of the Java driver's tests. */
final class DemoTestNatives {
  static {
    System.loadLibrary("zelkcore_so");
    System.loadLibrary("zelk_demo_jni_testing");
  }

  private DemoTestNatives() {}

  /** The platform's test-pattern picture for frame `index`, packed I420. */
  static native byte[] nativeTestPatternFrame(int width, int height, int index);
}
