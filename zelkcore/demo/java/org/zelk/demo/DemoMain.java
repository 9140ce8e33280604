package org.zelk.demo;

import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.HashMap;
import java.util.Map;

/**
 * One side of the demo through the Java bindings: one engine in one room for a fixed time,
 * driven through ZELKCoreService and its listener as the C++ driver (zelk_demo) drives the C++
 * interface, with the same options and the same files under --out for the checker.
 */
public final class DemoMain {
  private DemoMain() {}

  static final String USAGE =
      "usage: zelk_demo_java --user U --peer P --room R --app A --sig S --api-url URL\n"
      + "  --out DIR [--seconds 30] [--start-epoch-ms T] [--first-to-leave] [--cut-peer-video]\n"
      + "  [--report-url URL] [--media-file F] [--music-file F] [--tone-hz 440]\n"
      + "  [--file-tone-hz 1000] [--music-tone-hz 1500] [--stats-interval-ms 2000]\n"
      + "  [--ice-addresses A,B (127.0.0.1)] [--link-loss PERCENT --link-seed N]\n"
      + "  [--log-level N (engine.log from this severity: 0 verbose, 1 info, 2 warning)]\n"
      + "  [--reenter-on-error CODE] [--uninit-on CALLBACK[:N]]\n";

  static final class Options {
    final Map<String, String> values = new HashMap<>();
    boolean firstToLeave;
    // The checker's own proof: this side stops showing the peer's camera stream from the
    // middle third on.
    boolean cutPeerVideo;

    String get(String name, String fallback) {
      String v = values.get(name);
      return v == null ? fallback : v;
    }

    String get(String name) {
      return get(name, "");
    }

    int integer(String name, int fallback) {
      String v = get(name);
      return v.isEmpty() ? fallback : Integer.parseInt(v);
    }
  }

  static Options parse(String[] args) {
    Options o = new Options();
    for (int i = 0; i < args.length; i++) {
      String arg = args[i];
      if (arg.equals("--first-to-leave")) {
        o.firstToLeave = true;
        continue;
      }
      if (arg.equals("--cut-peer-video")) {
        o.cutPeerVideo = true;
        continue;
      }
      if (!arg.startsWith("--") || i + 1 >= args.length) return null;
      o.values.put(arg.substring(2), args[++i]);
    }
    for (String required : new String[] {"user", "peer", "room", "app", "sig", "api-url", "out"}) {
      if (o.get(required).isEmpty()) return null;
    }
    for (String number : new String[] {"link-loss", "link-seed"}) {
      if (!o.get(number).isEmpty() && !o.get(number).matches("[0-9]+")) return null;
    }
    return o;
  }

  public static void main(String[] args) throws Exception {
    Options o = parse(args);
    if (o == null) {
      System.err.print(USAGE);
      System.exit(2);
    }
    int status = new DemoSide(o).run();
    System.out.flush();
    // A clean run returns from main: the VM must then end by itself.
    if (status != 0) System.exit(status);
  }

  static PrintStream openLog(File file) {
    try {
      return new PrintStream(new FileOutputStream(file), false, StandardCharsets.UTF_8);
    } catch (IOException e) {
      return null;
    }
  }
}
