package org.zelk.demo;

/**
 * Calls one step at a steady rate on a daemon thread of its own, as a capturer pushes its
 * frames, from start until stop.
 */
final class PacedLoop {
  private final String name;
  private final int fps;
  private final Runnable step;
  private volatile boolean running;
  private Thread thread;

  PacedLoop(String name, int fps, Runnable step) {
    this.name = name;
    this.fps = fps;
    this.step = step;
  }

  /** Does nothing while already running. */
  void start() {
    if (running) return;
    running = true;
    thread = new Thread(this::run, name);
    thread.setDaemon(true);
    thread.start();
  }

  /** After this returns the step is not running and will not run. */
  void stop() throws InterruptedException {
    running = false;
    if (thread != null) thread.join();
    thread = null;
  }

  private void run() {
    long start = System.nanoTime();
    for (long n = 0; running; n++) {
      step.run();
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
