package org.zelk.demo;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.Test;

/**
 * The camera's and the application frames' loop: one thread however often it is started, no
 * step once stop has returned, and stepping again after a restart.
 */
public class PacedLoopTest {
  private static final String NAME = "paced_loop_test";

  private static int threadsNamed(String name) {
    int n = 0;
    for (Thread t : Thread.getAllStackTraces().keySet()) {
      if (t.getName().equals(name) && t.isAlive()) n++;
    }
    return n;
  }

  @Test
  public void oneThreadStepsUntilStoppedAndAgainAfterARestart() throws InterruptedException {
    AtomicInteger steps = new AtomicInteger();
    AtomicReference<CountDownLatch> wanted = new AtomicReference<>(new CountDownLatch(3));
    PacedLoop loop = new PacedLoop(NAME, 100, () -> {
      steps.incrementAndGet();
      wanted.get().countDown();
    });
    for (int run = 0; run < 2; run++) {
      loop.start();
      loop.start();
      assertEquals("run " + run, 1, threadsNamed(NAME));
      assertTrue("run " + run + ": three steps within 5 s", wanted.get().await(5, TimeUnit.SECONDS));
      loop.stop();
      assertEquals("run " + run, 0, threadsNamed(NAME));
      int stopped = steps.get();
      loop.stop();
      assertEquals("run " + run + ": no step after stop", stopped, steps.get());
      wanted.set(new CountDownLatch(3));
    }
  }
}
