package org.zelk.webrtc.sdk;

/** A program whose main returns while a native thread it got a callback on still runs. */
public final class ExitWithAttachedThreadMain {
  public static void main(String[] args) throws Exception {
    RecordingEngine engine = new RecordingEngine(true).install();
    JournalListener listener = new JournalListener();
    ZELKCoreService.nativeSetCallback(listener);
    RecordingEngine.nativeFireOnLingeringThread(engine.address, "syncRoom", Integer.parseInt(args[0]));
    for (int i = 0; i < 500 && listener.journal.take().isEmpty(); i++) Thread.sleep(10);
    System.out.println("main returns");
  }
}
