package org.zelk.demo;

import com.zemtor.VideoFrame;
import com.zemtor.VideoSink;
import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.ByteBuffer;
import java.util.ArrayDeque;
import java.util.concurrent.atomic.AtomicInteger;
import javax.imageio.ImageIO;

/**
 * A frame counter handed to the engine as a view (through a native sink) or counting frames the
 * application makes: frames per phase, the last frame's planes, the frame rate of the last
 * second.
 */
final class CountingSink implements VideoSink {
  private final AtomicInteger phase;
  private final int[] frames;
  private final ArrayDeque<Long> recentMs = new ArrayDeque<>();
  private int total;
  // Each frame's test-pattern counter with its time and phase, once asked for.
  private java.util.function.LongSupplier counterClock;
  private final java.util.List<Object> counters = new java.util.ArrayList<>();
  // The last frame, copied out of the lent planes.
  private byte[] y, u, v;
  private int width, height, strideY, strideU, strideV;

  /** `phase` is read on every frame: the 0-based phase the run is in, or -1 outside. */
  CountingSink(AtomicInteger phase, int phases) {
    this.phase = phase;
    this.frames = new int[phases];
  }

  @Override public void onFrame(VideoFrame f) {
    int chromaHeight = (f.height + 1) / 2;
    byte[] ny = copy(f.dataY, f.strideY * f.height);
    byte[] nu = copy(f.dataU, f.strideU * chromaHeight);
    byte[] nv = copy(f.dataV, f.strideV * chromaHeight);
    synchronized (this) {
      y = ny;
      u = nu;
      v = nv;
      width = f.width;
      height = f.height;
      strideY = f.strideY;
      strideU = f.strideU;
      strideV = f.strideV;
      countLocked();
      if (counterClock != null) {
        counters.add(java.util.Arrays.asList(counterClock.getAsLong(), phase.get() + 1,
            readPatternCounter(ny, f.width, f.height, f.strideY)));
      }
    }
  }

  /**
   * From now on each frame's test-pattern counter (the stripe along the bottom) is read and
   * kept with the time `nowMs` tells, as the C++ driver's view does. Frames of other pictures
   * give meaningless numbers: the reader picks the phases that show the pattern.
   */
  synchronized void readCounters(java.util.function.LongSupplier nowMs) {
    counterClock = nowMs;
  }

  /** [t_ms, phase (1-based), counter] per frame. */
  synchronized java.util.List<Object> counters() {
    return new java.util.ArrayList<>(counters);
  }

  static int readPatternCounter(byte[] y, int w, int h, int stride) {
    int block = Math.max(1, w / 16), stripe = Math.max(1, h / 20);
    int row = Math.max(0, h - (stripe + 1) / 2);
    int counter = 0;
    for (int bit = 0; bit < 16 && bit * block < w; bit++) {
      int x = Math.min(w - 1, bit * block + block / 2);
      // Bright is 235, dark 16: the middle tells them apart after coding.
      if (at(y, row * stride + x) > 125) counter |= 1 << bit;
    }
    return counter;
  }

  /** Counts one frame made outside the engine (the application's own). */
  synchronized void count() {
    countLocked();
  }

  private void countLocked() {
    int p = phase.get();
    if (p >= 0 && p < frames.length) {
      ++frames[p];
      ++total;
    }
    long now = System.nanoTime() / 1000000;
    recentMs.addLast(now);
    while (!recentMs.isEmpty() && recentMs.peekFirst() <= now - 1000) recentMs.removeFirst();
  }

  private static byte[] copy(ByteBuffer plane, int size) {
    ByteBuffer b = plane.duplicate();
    b.rewind();
    byte[] out = new byte[Math.min(size, b.remaining())];
    b.get(out);
    return out;
  }

  synchronized int[] framesPerPhase() {
    return frames.clone();
  }

  synchronized int fps() {
    long now = System.nanoTime() / 1000000;
    while (!recentMs.isEmpty() && recentMs.peekFirst() <= now - 1000) recentMs.removeFirst();
    return recentMs.size();
  }

  /**
   * Writes the last frame as an RGB PNG (studio-range BT.601, as the C++ driver converts);
   * null without a frame or on a failure, else {width, height}.
   */
  int[] saveLastFrame(File path) {
    byte[] ly, lu, lv;
    int w, h, sy, su, sv;
    synchronized (this) {
      if (y == null) return null;
      ly = y;
      lu = u;
      lv = v;
      w = width;
      h = height;
      sy = strideY;
      su = strideU;
      sv = strideV;
    }
    BufferedImage image = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
    int[] row = new int[w];
    for (int r = 0; r < h; r++) {
      for (int c = 0; c < w; c++) {
        int yy = at(ly, r * sy + c) - 16;
        int uu = at(lu, (r / 2) * su + c / 2) - 128;
        int vv = at(lv, (r / 2) * sv + c / 2) - 128;
        double k = 1.164 * yy;
        int red = clamp(k + 1.596 * vv), green = clamp(k - 0.391 * uu - 0.813 * vv), blue = clamp(k + 2.018 * uu);
        row[c] = red << 16 | green << 8 | blue;
      }
      image.setRGB(0, r, w, 1, row, 0, w);
    }
    try {
      if (!ImageIO.write(image, "png", path)) return null;
    } catch (java.io.IOException e) {
      return null;
    }
    return new int[] {w, h};
  }

  private static int at(byte[] plane, int i) {
    return i < plane.length ? plane[i] & 0xff : 128;
  }

  private static int clamp(double x) {
    return (int) Math.max(0, Math.min(255, Math.round(x)));
  }
}
