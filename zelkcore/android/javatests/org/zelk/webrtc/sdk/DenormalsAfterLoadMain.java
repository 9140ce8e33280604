package org.zelk.webrtc.sdk;

/**
 * Loads the library and tells whether Java's arithmetic on the loading thread still keeps
 * numbers below the smallest normal one ("denormals kept true"), as IEEE 754 wants.
 */
public final class DenormalsAfterLoadMain {
  // Volatile, so no compiler folds the division.
  static volatile double smallestNormal = Double.MIN_NORMAL;

  public static void main(String[] args) {
    System.out.println("before load " + (smallestNormal / 4 > 0));
    System.loadLibrary("zelkcore_so");
    System.out.println("denormals kept " + (smallestNormal / 4 > 0));
  }
}
