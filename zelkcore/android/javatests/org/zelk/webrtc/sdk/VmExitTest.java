package org.zelk.webrtc.sdk;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.io.File;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.Test;

/** Native threads the wrappers attach do not keep the VM from exiting after main. */
public class VmExitTest {
  @Test
  public void vmExitsWhileAnAttachedNativeThreadStillRuns() throws Exception {
    final int lingerMs = 30000;
    List<String> command = new ArrayList<>();
    command.add(System.getenv().getOrDefault("ZELK_JAVA", "java"));
    command.add("-Xcheck:jni");
    command.add("-Djava.library.path=" + System.getProperty("java.library.path"));
    command.add("-cp");
    command.add(System.getProperty("java.class.path"));
    command.add(ExitWithAttachedThreadMain.class.getName());
    command.add(Integer.toString(lingerMs));
    ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true)
        .redirectOutput(File.createTempFile("vm_exit", ".log"));
    long start = System.nanoTime();
    Process child = builder.start();
    boolean exited = child.waitFor(lingerMs / 2, TimeUnit.MILLISECONDS);
    if (!exited) child.destroyForcibly().waitFor();
    long elapsedMs = (System.nanoTime() - start) / 1000000;
    assertTrue("the VM waited for the native thread (" + elapsedMs + " ms)", exited);
    assertEquals(0, child.exitValue());
  }
}
