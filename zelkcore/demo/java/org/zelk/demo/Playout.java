package org.zelk.demo;

import java.io.File;
import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.function.LongSupplier;

/**
 * The virtual device's playout WAV, lined up with the run afterwards. The device writes only
 * while it plays (from the first remote audio on, and it skips ahead when its thread falls
 * behind); the driver watches the file grow and, at the end, writes a copy whose sample 0 is
 * the start of the run, with silence where the device was behind the wall clock, as the C++
 * driver's renderer does as it goes.
 */
final class Playout {
  static final int RATE = 48000;
  private static final int HEADER = 44;
  // Behind the wall clock by more than this, silence goes in: the device skips ahead only
  // past this lag and catches up below it (its file is also buffered by a few blocks).
  private static final long MAX_LAG_SAMPLES = RATE / 5;

  private final File deviceFile;
  // Milliseconds since the start of the run.
  private final LongSupplier nowMs;
  // Where silence goes in: {sample index in the device's file, samples of silence}.
  private final List<long[]> gaps = new ArrayList<>();
  private long padded;
  // Samples in the file at the last look: what came since was played just now.
  private long seen;
  private volatile int level;

  Playout(File deviceFile, LongSupplier nowMs) {
    this.deviceFile = deviceFile;
    this.nowMs = nowMs;
  }

  /** Looks at the file once; called every few tens of milliseconds while the run goes. */
  void watch() {
    long samples = Math.max(0, deviceFile.length() - HEADER) / 2;
    if (samples == 0) return;
    long due = nowMs.getAsLong() * RATE / 1000;
    long lag = due - (samples + padded);
    // The start is known: the first samples were played just now.
    if (lag > (seen == 0 ? 0 : MAX_LAG_SAMPLES)) {
      gaps.add(new long[] {seen, lag});
      padded += lag;
    }
    seen = samples;
  }

  /** Peak of the last block written, 0 to 100. */
  int level() {
    try (RandomAccessFile f = new RandomAccessFile(deviceFile, "r")) {
      long len = f.length();
      int n = (int) Math.min(960, Math.max(0, len - HEADER));
      n -= n % 2;
      if (n == 0) return 0;
      byte[] b = new byte[n];
      f.seek(len - n);
      f.readFully(b);
      ByteBuffer bb = ByteBuffer.wrap(b).order(ByteOrder.LITTLE_ENDIAN);
      int peak = 0;
      while (bb.remaining() >= 2) peak = Math.max(peak, Math.abs(bb.getShort()));
      level = peak * 100 / 32768;
    } catch (IOException e) {
      // The level is only for the per-second line.
    }
    return level;
  }

  /** Writes the lined-up copy to `out` once the device has closed its file. */
  boolean writeAligned(File out) {
    byte[] raw;
    try {
      raw = Files.readAllBytes(deviceFile.toPath());
    } catch (IOException e) {
      return false;
    }
    long samples = Math.max(0, raw.length - HEADER) / 2;
    long total = samples + padded;
    ByteBuffer b = ByteBuffer.allocate((int) (HEADER + total * 2)).order(ByteOrder.LITTLE_ENDIAN);
    b.put("RIFF".getBytes()).putInt((int) (36 + total * 2)).put("WAVEfmt ".getBytes()).putInt(16)
        .putShort((short) 1).putShort((short) 1).putInt(RATE).putInt(RATE * 2).putShort((short) 2)
        .putShort((short) 16).put("data".getBytes()).putInt((int) (total * 2));
    long from = 0;
    for (long[] gap : gaps) {
      long at = Math.min(gap[0], samples);
      b.put(raw, (int) (HEADER + from * 2), (int) ((at - from) * 2));
      b.position((int) (b.position() + gap[1] * 2));
      from = at;
    }
    b.put(raw, (int) (HEADER + from * 2), (int) ((samples - from) * 2));
    try {
      Files.write(out.toPath(), b.array());
    } catch (IOException e) {
      return false;
    }
    return true;
  }

  /** The silences put in, for the summary: where in the device's file, and how long. */
  List<Object> gapsMs() {
    List<Object> l = Json.list();
    for (long[] g : gaps) l.add(Json.object("device_ms", g[0] * 1000 / RATE, "silence_ms", g[1] * 1000 / RATE));
    return l;
  }
}
