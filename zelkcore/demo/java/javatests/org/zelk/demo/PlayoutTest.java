package org.zelk.demo;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.io.File;
import java.io.FileOutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import org.junit.Test;

/**
 * The playout lined up with the run: a fake device writes 10 ms blocks into its file on a
 * fake clock, the driver looks every 20 ms, and each sample of the copy must sit at the time
 * its block was played.
 */
public class PlayoutTest {
  static final int BLOCK = Playout.RATE / 100;

  /** When the fake device plays its blocks; a block's first sample is played at that time. */
  interface Device {
    /** Times (ms) of the blocks played up to `nowMs`. */
    long[] blocksUntil(long nowMs);
  }

  static long[] every10(long from, long to) {
    if (to < from) return new long[0];
    long[] t = new long[(int) ((to - from) / 10) + 1];
    for (int i = 0; i < t.length; i++) t[i] = from + 10L * i;
    return t;
  }

  static long[] concat(long[] a, long[] b) {
    long[] c = new long[a.length + b.length];
    System.arraycopy(a, 0, c, 0, a.length);
    System.arraycopy(b, 0, c, a.length, b.length);
    return c;
  }

  static final class Case {
    final String name;
    final Device device;
    final long runMs;
    final int toleranceMs;
    final int gaps;  // silences put in, -1 for any

    Case(String name, Device device, long runMs, int toleranceMs, int gaps) {
      this.name = name;
      this.device = device;
      this.runMs = runMs;
      this.toleranceMs = toleranceMs;
      this.gaps = gaps;
    }
  }

  static final Case[] CASES = {
    // Playout starts with the first remote audio, 700 ms into the run.
    new Case("late start", now -> every10(700, now), 3000, 30, 1),
    // A thread 500 ms behind skips ahead: silence goes in where it stalled.
    new Case("stall and skip", now -> concat(every10(300, Math.min(now, 1000)), every10(1500, now)), 3000, 230, -1),
    // Stalled 150 ms, then the missed blocks back to back: nothing goes in but the start.
    new Case("stall and catch up", now -> {
      long[] steady = every10(300, now);
      if (now < 1000 || now >= 1150) return steady;
      return every10(300, 1000);
    }, 3000, 230, 1),
  };

  static short value(int i) {
    return (short) (i % 30000 + 1);  // never 0: silence is told apart
  }

  @Test
  public void samplesSitAtTheTimeTheyWerePlayed() throws Exception {
    for (Case c : CASES) {
      File dir = Files.createTempDirectory("playout").toFile();
      File device = new File(dir, "device.wav");
      long[] now = {0};
      Playout playout = new Playout(device, () -> now[0]);
      int written = 0;
      try (FileOutputStream out = new FileOutputStream(device)) {
        out.write(new byte[44]);
        for (now[0] = 0; now[0] <= c.runMs; now[0] += 20) {
          long[] blocks = c.device.blocksUntil(now[0]);
          ByteBuffer b = ByteBuffer.allocate((blocks.length * BLOCK - written) * 2).order(ByteOrder.LITTLE_ENDIAN);
          for (int i = written; i < blocks.length * BLOCK; i++) b.putShort(value(i));
          out.write(b.array());
          out.flush();
          written = blocks.length * BLOCK;
          playout.watch();
        }
      }
      File aligned = new File(dir, "aligned.wav");
      assertTrue(c.name, playout.writeAligned(aligned));
      ByteBuffer a = ByteBuffer.wrap(Files.readAllBytes(aligned.toPath())).order(ByteOrder.LITTLE_ENDIAN);
      assertEquals(c.name, "RIFF", new String(a.array(), 0, 4, "US-ASCII"));
      assertEquals(c.name, a.capacity() - 44, a.getInt(40));
      assertEquals(c.name, Playout.RATE, a.getInt(24));
      long[] blocks = c.device.blocksUntil(c.runMs);
      int original = 0;
      for (int pos = 44; pos < a.capacity(); pos += 2) {
        short v = a.getShort(pos);
        if (v == 0) continue;
        assertEquals(c.name, value(original), v);
        if (original % BLOCK == 0) {
          long playedMs = blocks[original / BLOCK];
          long atMs = (pos - 44) / 2 * 1000L / Playout.RATE;
          assertTrue(c.name + ": block " + original / BLOCK + " played at " + playedMs + " ms sits at " + atMs,
              Math.abs(atMs - playedMs) <= c.toleranceMs);
        }
        original++;
      }
      assertEquals(c.name, written, original);
      if (c.gaps >= 0) assertEquals(c.name + " " + Json.compact(playout.gapsMs()), c.gaps, playout.gapsMs().size());
      for (File f : dir.listFiles()) f.delete();
      dir.delete();
    }
  }
}
