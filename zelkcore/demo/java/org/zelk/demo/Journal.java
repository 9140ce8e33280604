package org.zelk.demo;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * What one side saw, in order: every engine call with its result, every callback with the
 * thread it came on, statistics and messages. Any thread may add; the summary reads a copy.
 */
final class Journal {
  private final long startEpochMs;
  private final Map<String, List<Object>> lists = new LinkedHashMap<>();
  private int callbacks;

  Journal(long startEpochMs) {
    this.startEpochMs = startEpochMs;
  }

  long now() {
    return System.currentTimeMillis() - startEpochMs;
  }

  long startEpochMs() {
    return startEpochMs;
  }

  /** One callback of the engine, named as the C++ interface names it. */
  void callback(String name, Map<String, Object> args) {
    Map<String, Object> item = Json.object("name", name, "args", args == null ? Json.object() : args);
    synchronized (this) {
      ++callbacks;
      item.put("t_ms", now());
      item.put("thread", Thread.currentThread().getName());
      list("callbacks").add(item);
    }
  }

  /** One operation of the engine and what it returned (null for none). */
  void call(String op, Object result, Map<String, Object> args) {
    add("calls", Json.object("op", op, "result", result, "args", args == null ? Json.object() : args));
  }

  void call(String op, Object result) {
    call(op, result, null);
  }

  /** Appends `item`, stamped with time and thread, to the list `name`. */
  void add(String name, Map<String, Object> item) {
    item.put("t_ms", now());
    item.put("thread", Thread.currentThread().getName());
    synchronized (this) {
      list(name).add(item);
    }
  }

  synchronized int callbacks() {
    return callbacks;
  }

  /** How many callbacks named `name` came so far; `last` (if given) gets the last one's args. */
  @SuppressWarnings("unchecked")
  synchronized int seen(String name, Map<String, Object>[] last) {
    int n = 0;
    for (Object o : list("callbacks")) {
      Map<String, Object> c = (Map<String, Object>) o;
      if (!name.equals(c.get("name"))) continue;
      ++n;
      if (last != null) last[0] = (Map<String, Object>) c.get("args");
    }
    return n;
  }

  synchronized List<Object> copy(String name) {
    return new ArrayList<>(list(name));
  }

  private List<Object> list(String name) {
    return lists.computeIfAbsent(name, k -> new ArrayList<>());
  }
}
