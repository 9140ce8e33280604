package org.zelk.demo;

/**
 * The camera's picture, the same as the platform's test-pattern capturer draws for frame
 * `index` (colour bars with a ramp, a moving white square, the frame number in binary along the
 * bottom), so the checker and the pixel counter read both drivers alike. Packed I420.
 */
final class TestPattern {
  private TestPattern() {}

  private static final int[][] BARS = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
      {84, 184, 198}, {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};

  static byte[] frame(int width, int height, int index) {
    int cw = (width + 1) / 2, ch = (height + 1) / 2;
    byte[] out = new byte[width * height + 2 * cw * ch];
    int n = BARS.length;
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        int bar = Math.min(n - 1, x * n / width);
        out[y * width + x] = (byte) Math.min(235, BARS[bar][0] + (y * 16) / height);
      }
    }
    int uOff = width * height, vOff = uOff + cw * ch;
    for (int y = 0; y < ch; y++) {
      for (int x = 0; x < cw; x++) {
        int bar = Math.min(n - 1, 2 * x * n / width);
        out[uOff + y * cw + x] = (byte) BARS[bar][1];
        out[vOff + y * cw + x] = (byte) BARS[bar][2];
      }
    }
    int side = Math.max(2, Math.min(width, height) / 6);
    int spanX = Math.max(1, width - side), spanY = Math.max(1, height - side);
    int left = (index * 2) % spanX, top = (index * 2) % spanY;
    for (int y = top; y < Math.min(height, top + side); y++) {
      for (int x = left; x < Math.min(width, left + side); x++) out[y * width + x] = (byte) 235;
    }
    int block = Math.max(1, width / 16), stripe = Math.max(1, height / 20);
    for (int bit = 0; bit < 16 && bit * block < width; bit++) {
      byte value = (byte) (((index >> bit) & 1) != 0 ? 235 : 16);
      for (int y = height - stripe; y < height; y++) {
        for (int x = bit * block; x < Math.min(width, (bit + 1) * block); x++) out[y * width + x] = value;
      }
    }
    return out;
  }
}
