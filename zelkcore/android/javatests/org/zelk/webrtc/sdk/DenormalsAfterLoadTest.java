package org.zelk.webrtc.sdk;

import static org.junit.Assert.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.Test;

/**
 * Loading the library leaves the loading thread's floating point as Java needs it: a library
 * it links, built for fast math, sets flush-to-zero when it is loaded. Checked in a VM without
 * -Xcheck:jni, which would put the control word back itself.
 */
public class DenormalsAfterLoadTest {
  @Test
  public void loadingTheLibraryKeepsDenormals() throws Exception {
    List<String> command = new ArrayList<>();
    command.add(System.getenv().getOrDefault("ZELK_JAVA", "java"));
    command.add("-Djava.library.path=" + System.getProperty("java.library.path"));
    command.add("-cp");
    command.add(System.getProperty("java.class.path"));
    command.add(DenormalsAfterLoadMain.class.getName());
    File log = File.createTempFile("denormals", ".log");
    Process child = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(log).start();
    boolean exited = child.waitFor(60, TimeUnit.SECONDS);
    if (!exited) child.destroyForcibly().waitFor();
    String out = new String(Files.readAllBytes(log.toPath()), StandardCharsets.UTF_8);
    log.delete();
    assertTrue("the VM did not end:\n" + out, exited);
    assertTrue(out, out.contains("before load true\n"));
    assertTrue(out, out.contains("denormals kept true\n"));
    assertTrue(out, !out.contains("MXCSR changed"));
  }
}
