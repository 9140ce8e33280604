package org.zelk.webrtc.sdk.bean;

/** Read by the natives through its getters. */
public class ZELKCoreAudioMusicParam {
  public int musicId;
  public String musicSourcePath;
  public int loopCount;
  public boolean publish;
  public boolean shortFile;
  public long startTimeInMs;
  public long endTimeInMs;

  public int getMusicId() { return musicId; }
  public String getMusicSourcePath() { return musicSourcePath; }
  public int getLoopCount() { return loopCount; }
  public boolean isPublish() { return publish; }
  public boolean isShortFile() { return shortFile; }
  public long getStartTimeInMs() { return startTimeInMs; }
  public long getEndTimeInMs() { return endTimeInMs; }
}
