package org.zelk.demo;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.List;
import java.util.Map;

/** summary.json and summary.txt, in the C++ driver's format, from one side's record. */
final class Summary {
  private Summary() {}

  @SuppressWarnings("unchecked")
  private static List<Object> list(Map<String, Object> s, String name) {
    Object v = s.get(name);
    return v instanceof List ? (List<Object>) v : Json.list();
  }

  @SuppressWarnings("unchecked")
  private static Map<String, Object> map(Object o) {
    return (Map<String, Object>) o;
  }

  private static String str(Object o) {
    return o == null ? "" : o.toString();
  }

  static boolean write(File dir, Map<String, Object> s) {
    StringBuilder t = new StringBuilder();
    t.append("user ").append(str(s.get("user"))).append(" in room ").append(str(s.get("room")))
        .append(" with ").append(str(s.get("peer"))).append(", ").append(s.get("seconds"))
        .append(" s, entered ").append(Boolean.TRUE.equals(s.get("entered")) ? "yes" : "no").append('\n');
    for (Object note : list(s, "notes")) t.append("note: ").append(str(note)).append('\n');
    t.append("\nengine calls (ms, operation, result):\n");
    for (Object o : list(s, "calls")) {
      Map<String, Object> c = map(o);
      t.append("  ").append(c.get("t_ms")).append(' ').append(str(c.get("op"))).append(" -> ")
          .append(Json.compact(c.get("result"))).append('\n');
    }
    t.append("\ncallbacks (ms, thread, name, arguments):\n");
    for (Object o : list(s, "callbacks")) {
      Map<String, Object> c = map(o);
      if ("OnStatistics".equals(c.get("name"))) continue;
      t.append("  ").append(c.get("t_ms")).append(" [").append(str(c.get("thread"))).append("] ")
          .append(str(c.get("name"))).append(' ').append(Json.compact(c.get("args"))).append('\n');
    }
    t.append("\nstatistics (ms, thread, rtt, loss up/down, bytes sent/received):\n");
    for (Object o : list(s, "statistics")) {
      Map<String, Object> st = map(o);
      t.append("  ").append(st.get("t_ms")).append(" [").append(str(st.get("thread"))).append("] rtt ")
          .append(st.get("rtt")).append(" loss ").append(st.get("upload_loss")).append('/')
          .append(st.get("download_loss")).append(" bytes ").append(st.get("bytes_sent")).append('/')
          .append(st.get("bytes_received")).append('\n');
    }
    t.append("\nmessages sent (ms, text, accepted):\n");
    for (Object o : list(s, "messages_sent")) {
      Map<String, Object> m = map(o);
      t.append("  ").append(m.get("t_ms")).append(' ').append(str(m.get("text"))).append(' ')
          .append(Boolean.TRUE.equals(m.get("ok")) ? "true" : "false").append('\n');
    }
    t.append("\nmessages received (ms, from, seq, text):\n");
    for (Object o : list(s, "messages_received")) {
      Map<String, Object> m = map(o);
      t.append("  ").append(m.get("t_ms")).append(' ').append(str(m.get("user"))).append(' ')
          .append(m.get("seq")).append(' ').append(str(m.get("text"))).append('\n');
    }
    t.append("\nframes sent per phase: ").append(Json.compact(s.get("frames_sent"))).append('\n');
    t.append("frames received per phase: ").append(Json.compact(s.get("frames_received"))).append('\n');
    t.append("pictures: ").append(Json.compact(s.get("pictures"))).append('\n');
    try {
      Files.write(new File(dir, "summary.json").toPath(),
          (Json.indented(s) + "\n").getBytes(StandardCharsets.UTF_8));
      Files.write(new File(dir, "summary.txt").toPath(), t.toString().getBytes(StandardCharsets.UTF_8));
    } catch (IOException e) {
      return false;
    }
    return true;
  }
}
