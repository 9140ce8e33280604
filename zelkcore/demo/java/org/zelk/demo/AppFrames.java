package org.zelk.demo;

import org.zelk.webrtc.sdk.ZELKCoreService;
import org.zelk.webrtc.sdk.bean.ZELKCoreVideoFrame;

/**
 * The application's own frames for the shared screen: a yellow and blue checkerboard, the same
 * picture as the C++ driver's, handed to the engine's custom capture at a steady rate.
 */
final class AppFrames {
  static final int WIDTH = 640, HEIGHT = 360, FPS = 15;
  // Studio-range YUV of the two squares.
  private static final int[] YELLOW = {210, 16, 146};
  private static final int[] BLUE = {41, 240, 110};
  private static final int CELLS = 8;  // across; square cells
  // The engine's I420 pixel format.
  private static final int PIXEL_FORMAT_I420 = 1;

  private final int streamType;
  private final Runnable onSent;
  private final byte[] i420 = picture();
  private final PacedLoop loop = new PacedLoop("demo_app_frames", FPS, this::send);

  AppFrames(int streamType, Runnable onSent) {
    this.streamType = streamType;
    this.onSent = onSent;
  }

  static byte[] picture() {
    int cw = WIDTH / 2, ch = HEIGHT / 2, cell = WIDTH / CELLS;
    byte[] out = new byte[WIDTH * HEIGHT + 2 * cw * ch];
    for (int r = 0; r < HEIGHT; r++) {
      for (int c = 0; c < WIDTH; c++) {
        boolean yellow = ((r / cell) + (c / cell)) % 2 == 0;
        out[r * WIDTH + c] = (byte) (yellow ? YELLOW[0] : BLUE[0]);
      }
    }
    int u = WIDTH * HEIGHT, v = u + cw * ch;
    for (int r = 0; r < ch; r++) {
      for (int c = 0; c < cw; c++) {
        boolean yellow = ((2 * r / cell) + (2 * c / cell)) % 2 == 0;
        out[u + r * cw + c] = (byte) (yellow ? YELLOW[1] : BLUE[1]);
        out[v + r * cw + c] = (byte) (yellow ? YELLOW[2] : BLUE[2]);
      }
    }
    return out;
  }

  void start() {
    loop.start();
  }

  void stop() throws InterruptedException {
    loop.stop();
  }

  private void send() {
    ZELKCoreVideoFrame frame = new ZELKCoreVideoFrame();
    frame.pixelFormat = PIXEL_FORMAT_I420;
    frame.data = i420;
    frame.dataLength = i420.length;
    frame.width = WIDTH;
    frame.height = HEIGHT;
    frame.timestamp = System.currentTimeMillis();
    ZELKCoreService.nativeSendCustomVideoData(streamType, frame);
    onSent.run();
  }
}
