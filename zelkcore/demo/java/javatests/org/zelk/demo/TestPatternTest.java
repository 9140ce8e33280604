package org.zelk.demo;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;

import org.junit.Test;

/**
 * The Java camera draws the platform capturer's picture byte for byte, so the checker's
 * references and the frame counter read from the pixels hold for both drivers.
 */
public class TestPatternTest {
  static final int[][] CASES = {
    // width, height, frame index
    {640, 360, 0}, {640, 360, 37}, {640, 360, 65535}, {320, 180, 1000}, {17, 9, 5}, {2, 2, 3},
  };

  @Test
  public void sameAsThePlatformCapturer() {
    for (int[] c : CASES) {
      assertArrayEquals(c[0] + "x" + c[1] + " frame " + c[2],
          DemoTestNatives.nativeTestPatternFrame(c[0], c[1], c[2]), TestPattern.frame(c[0], c[1], c[2]));
    }
  }

  @Test
  public void counterReadFromThePicture() {
    for (int[] c : CASES) {
      if (c[0] < 16) continue;  // fewer than 16 blocks across: no full counter
      byte[] frame = TestPattern.frame(c[0], c[1], c[2]);
      assertEquals(c[0] + "x" + c[1], c[2] & 0xffff, CountingSink.readPatternCounter(frame, c[0], c[1], c[0]));
    }
  }
}
