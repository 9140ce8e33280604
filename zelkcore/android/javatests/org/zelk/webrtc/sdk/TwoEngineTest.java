package org.zelk.webrtc.sdk;

import static org.junit.Assert.assertTrue;

import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.Test;

/** Two engines, a Java program each, in one room of the local service. */
public class TwoEngineTest {
  static int port(String ready, String name) {
    Matcher m = Pattern.compile("\"" + name + "\": (\\d+)").matcher(ready);
    assertTrue(ready, m.find());
    return Integer.parseInt(m.group(1));
  }

  static void control(int port, String command, String body) throws Exception {
    HttpURLConnection c = (HttpURLConnection) new URL("http://127.0.0.1:" + port + "/" + command).openConnection();
    c.setRequestMethod("POST");
    c.setDoOutput(true);
    c.setConnectTimeout(5000);
    c.setReadTimeout(5000);
    try (OutputStream out = c.getOutputStream()) {
      out.write(body.getBytes(StandardCharsets.UTF_8));
    }
    String answer = new String(c.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    assertTrue(answer, answer.contains("\"ok\": true") || answer.contains("\"ok\":true"));
  }

  static Process engine(String vt, String backup, String ca, String me, String other, File log) throws Exception {
    List<String> command = new ArrayList<>();
    command.add(System.getenv().getOrDefault("ZELK_JAVA", "java"));
    command.add("-Xcheck:jni");
    command.add("-Djava.library.path=" + System.getProperty("java.library.path"));
    command.add("-cp");
    command.add(System.getProperty("java.class.path"));
    command.add(TwoEngineMain.class.getName());
    command.add(vt);
    command.add(backup);
    command.add(ca);
    command.add(me);
    command.add(other);
    return new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(log).start();
  }

  @Test
  public void twoEnginesMeetInOneRoom() throws Exception {
    String root = System.getenv().getOrDefault("ZELK_SOURCE_DIR", ".");
    Process service = new ProcessBuilder("/usr/bin/python3", root + "/tests/service/run_service.py",
        "vt", "vt:backup", "room", "media").redirectError(ProcessBuilder.Redirect.INHERIT).start();
    try {
      BufferedReader r = new BufferedReader(new InputStreamReader(service.getInputStream()));
      String ready = r.readLine();
      assertTrue(String.valueOf(ready), ready != null && ready.contains("\"ready\": true"));
      Matcher ca = Pattern.compile("\"ca\": \"([^\"]+)\"").matcher(ready);
      assertTrue(ready, ca.find());
      int control = port(ready, "control");
      control(control, "vt/config", "{\"settings\":{\"sdk_quic_enabled\":0,\"sdk_kcp_timeout\":5000}}");
      String vt = "https://localhost:" + port(ready, "vt");
      String backup = "https://localhost:" + port(ready, "backup");
      File aliceLog = File.createTempFile("alice", ".log");
      File bobLog = File.createTempFile("bob", ".log");
      Process alice = engine(vt, backup, ca.group(1), "alice", "bob", aliceLog);
      Process bob = engine(vt, backup, ca.group(1), "bob", "alice", bobLog);
      // Each VM exits by itself.
      boolean aliceExited = alice.waitFor(120, TimeUnit.SECONDS);
      boolean bobExited = bob.waitFor(30, TimeUnit.SECONDS);
      if (!aliceExited) alice.destroyForcibly();
      if (!bobExited) bob.destroyForcibly();
      for (File log : new File[] {aliceLog, bobLog}) {
        String out = new String(Files.readAllBytes(log.toPath()), StandardCharsets.UTF_8);
        // Each engine's pictures reach the other's Java sink at the size pushed; its tone
        // reaches the Java audio callback and is decoded by the other.
        for (String line : new String[] {"initialize true", "vt new", "entered true", "remote_user true",
            "preview 0", "remote_frames true", "audio_frames true", "remote_audio true", "statistics true", "music_start true", "music_complete true", "exited true", "done"}) {
          assertTrue(log.getName() + " lacks '" + line + "':\n" + out, out.contains(line + "\n"));
        }
        // The engines' VMs run under -Xcheck:jni too: their warnings are faults.
        for (String fault : new String[] {"WARNING in native method", "FATAL ERROR in native method", "JNI local refs"}) {
          assertTrue(log.getName() + " has '" + fault + "':\n" + out, !out.contains(fault));
        }
        log.delete();
      }
      assertTrue("alice's VM did not exit", aliceExited);
      assertTrue("bob's VM did not exit", bobExited);
    } finally {
      service.getOutputStream().close();
      if (!service.waitFor(5, TimeUnit.SECONDS)) service.destroyForcibly();
    }
  }
}
