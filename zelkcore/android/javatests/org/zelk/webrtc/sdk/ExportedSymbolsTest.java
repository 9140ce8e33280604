package org.zelk.webrtc.sdk;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Enumeration;
import java.util.TreeSet;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import org.junit.Test;

/** The library exports exactly the natives our classes declare. */
public class ExportedSymbolsTest {
  static String escape(String s) {
    StringBuilder b = new StringBuilder();
    for (char c : s.toCharArray()) {
      if (c == '.' || c == '/') b.append('_');
      else if (c == '_') b.append("_1");
      else if (c == ';') b.append("_2");
      else if (c == '[') b.append("_3");
      else if (c < 0x80 && Character.isLetterOrDigit(c)) b.append(c);
      else b.append(String.format("_0%04x", (int) c));
    }
    return b.toString();
  }

  /** Classes whose natives are registered when their native object is made, not exported. */
  static final String REGISTERED = "com.zemtor.voiceengine.WebRtcAudioRecord";

  static TreeSet<String> declaredNatives() throws Exception {
    String jar = null;
    for (String entry : System.getProperty("java.class.path").split(File.pathSeparator)) {
      if (entry.endsWith("zelkcore_java.jar")) jar = entry;
    }
    assertTrue("zelkcore_java.jar on the class path", jar != null);
    TreeSet<String> natives = new TreeSet<>();
    try (JarFile file = new JarFile(jar)) {
      for (Enumeration<JarEntry> e = file.entries(); e.hasMoreElements();) {
        String name = e.nextElement().getName();
        if (!name.endsWith(".class")) continue;
        String className = name.substring(0, name.length() - 6).replace('/', '.');
        // Loading runs no initialiser, so no library is loaded here.
        Class<?> c = Class.forName(className, false, ExportedSymbolsTest.class.getClassLoader());
        for (Method m : c.getDeclaredMethods()) {
          if (Modifier.isNative(m.getModifiers())) {
            natives.add("Java_" + escape(c.getName()) + "_" + escape(m.getName()));
          }
        }
      }
    }
    return natives;
  }

  static TreeSet<String> exportedNatives() throws Exception {
    String library = System.getenv("ZELK_NATIVE_LIBRARY");
    assertTrue("ZELK_NATIVE_LIBRARY names the library", library != null);
    Process nm = new ProcessBuilder("nm", "-D", "--defined-only", library).redirectErrorStream(true).start();
    TreeSet<String> symbols = new TreeSet<>();
    try (BufferedReader r = new BufferedReader(new InputStreamReader(nm.getInputStream()))) {
      for (String line; (line = r.readLine()) != null;) {
        String[] parts = line.trim().split("\\s+");
        String symbol = parts[parts.length - 1];
        if (symbol.startsWith("Java_")) symbols.add(symbol);
      }
    }
    assertEquals(0, nm.waitFor());
    return symbols;
  }

  @Test
  public void everyDeclaredNativeIsExportedAndNothingElse() throws Exception {
    TreeSet<String> declared = declaredNatives();
    TreeSet<String> exported = exportedNatives();
    String registered = "Java_" + escape(REGISTERED) + "_";
    assertEquals(4, declared.stream().filter(s -> s.startsWith(registered)).count());
    declared.removeIf(s -> s.startsWith(registered));
    TreeSet<String> missing = new TreeSet<>(declared);
    missing.removeAll(exported);
    TreeSet<String> extra = new TreeSet<>(exported);
    extra.removeAll(declared);
    assertEquals("declared but not exported", new TreeSet<String>(), missing);
    assertEquals("exported but not declared", new TreeSet<String>(), extra);
    // The engine class alone has its 79.
    long service = declared.stream().filter(s -> s.startsWith("Java_org_zelk_webrtc_sdk_ZELKCoreService_")).count();
    assertEquals(79, service);
    assertEquals(16, declared.stream().filter(s -> s.startsWith("Java_org_zelk_webrtc_sdk_ZELKCoreMediaPlayer_")).count());
    assertEquals(2, declared.stream().filter(s -> s.startsWith("Java_org_zelk_webrtc_sdk_ZELKCoreMediaOption_")).count());
  }
}
