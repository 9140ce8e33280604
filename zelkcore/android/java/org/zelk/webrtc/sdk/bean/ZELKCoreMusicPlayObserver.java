package org.zelk.webrtc.sdk.bean;

public interface ZELKCoreMusicPlayObserver {
  void onStart(int musicId, int errorCode);
  void onPlayProgress(int musicId, long positionMs, long durationMs);
  void onComplete(int musicId, int errorCode);
}
