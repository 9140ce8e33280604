package org.zelk.webrtc.sdk;

/**
 * A native engine that records every operation it is asked, installed where
 * ZELKCoreService.getZELKCorePointer looks, and that drives the callbacks it
 * was handed as the engine would.
 */
public final class RecordingEngine {
  static {
    System.loadLibrary("zelkcore_so");
    System.loadLibrary("zelkcore_jni_testing");
  }

  public final long address;

  public RecordingEngine(boolean withManagers) {
    address = nativeCreate(withManagers);
  }

  /** Makes this engine the one the natives find. */
  public RecordingEngine install() {
    ZELKCoreService.corePointer = address;
    return this;
  }

  public static void uninstall() {
    ZELKCoreService.corePointer = 0;
  }

  public String[] takeCalls() {
    return nativeTakeCalls(address);
  }

  /** Runs a scripted engine event; on a new native thread named "zelkcore_notify_thread" if asked. */
  public void fire(String event, boolean onNativeThread) {
    if (!nativeFire(address, event, onNativeThread)) {
      throw new IllegalArgumentException("no such event: " + event);
    }
  }

  /** The device metrics provider's answers, as the engine's threads would ask them. */
  public String askMetrics(int threads, int rounds) {
    return nativeAskMetrics(address, threads, rounds);
  }

  /** Hands a width x height frame to the native sink at `sink`; returns its IsPreview. */
  public static native boolean nativeDeliverFrame(long sink, int width, int height, boolean onNativeThread);

  /** Runs frames through a broadcaster with `sink` added, muted or not; returns the frames the sink got. */
  public static native int nativeBroadcast(long sink, boolean muted, int frames);

  /** Fires `event` on a native thread that then lives on for lingerMs. */
  public static native void nativeFireOnLingeringThread(long engine, String event, int lingerMs);

  private static native long nativeCreate(boolean withManagers);
  private static native String[] nativeTakeCalls(long engine);
  private static native boolean nativeFire(long engine, String event, boolean onNativeThread);
  private static native String nativeAskMetrics(long engine, int threads, int rounds);
}
