package com.zemtor;

/** Log records written from Java into the native log. */
public class Logging {
  /** One record with this severity and tag; `report` also hands it to the report sinks. */
  public static native void nativeLogReport(int severity, String tag, String message, boolean report);
}
