package org.zelk.demo;

import com.zemtor.VideoSource;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The camera: the test pattern pushed into the engine's video source at a steady rate, as the
 * platform's capturer does for the C++ driver. Restarting goes on with the next frame number.
 */
final class Camera {
  private final long source;
  private final int width, height;
  private final AtomicInteger captured = new AtomicInteger();
  private final PacedLoop loop;

  Camera(long source, int width, int height, int fps) {
    this.source = source;
    this.width = width;
    this.height = height;
    loop = new PacedLoop("demo_camera", fps, this::capture);
  }

  void start() throws InterruptedException {
    loop.stop();
    loop.start();
  }

  /** After this returns no frame is being or will be pushed. */
  void stop() throws InterruptedException {
    loop.stop();
  }

  int framesCaptured() {
    return captured.get();
  }

  private void capture() {
    byte[] frame = TestPattern.frame(width, height, captured.get());
    VideoSource.nativePushI420(source, frame, width, height, 0, System.nanoTime());
    captured.incrementAndGet();
  }
}
