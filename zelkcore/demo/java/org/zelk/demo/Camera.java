package org.zelk.demo;

import com.zemtor.VideoSource;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The camera: the test pattern pushed into the engine's video source at a steady rate, as the
 * platform's capturer does for the C++ driver. Restarting goes on with the next frame number.
 */
final class Camera {
  private final long source;
  private final int width, height, fps;
  private final AtomicInteger captured = new AtomicInteger();
  private volatile boolean running;
  private Thread thread;

  Camera(long source, int width, int height, int fps) {
    this.source = source;
    this.width = width;
    this.height = height;
    this.fps = fps;
  }

  void start() throws InterruptedException {
    stop();
    running = true;
    thread = new Thread(this::run, "demo_camera");
    thread.setDaemon(true);
    thread.start();
  }

  /** After this returns no frame is being or will be pushed. */
  void stop() throws InterruptedException {
    running = false;
    if (thread != null) thread.join();
    thread = null;
  }

  int framesCaptured() {
    return captured.get();
  }

  private void run() {
    long start = System.nanoTime();
    for (long n = 0; running; n++) {
      byte[] frame = TestPattern.frame(width, height, captured.get());
      VideoSource.nativePushI420(source, frame, width, height, 0, System.nanoTime());
      captured.incrementAndGet();
      long wait = start + (n + 1) * 1000000000L / fps - System.nanoTime();
      if (wait > 0) {
        try {
          Thread.sleep(wait / 1000000, (int) (wait % 1000000));
        } catch (InterruptedException e) {
          return;
        }
      }
    }
  }
}
