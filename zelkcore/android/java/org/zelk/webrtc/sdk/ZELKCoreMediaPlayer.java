package org.zelk.webrtc.sdk;

import org.zelk.webrtc.sdk.bean.ZELKCoreMediaPlayerSource;

/** The engine's media players; the natives ask for the engine on every call. */
public class ZELKCoreMediaPlayer {
  static {
    System.loadLibrary("zelkcore_so");
  }

  static volatile long mediaPlayerObserverPointer;

  public static long getZELKCoreMediaPlayerObserverPointer() {
    return mediaPlayerObserverPointer;
  }

  public static native long nativeSetMediaPlayerObserver(ZELKCoreMediaPlayerObserver observer);
  public static native int nativeSetMediaPlayerView(int playerId, long sink);
  public static native int nativeOpen(ZELKCoreMediaPlayerSource source);
  public static native int nativePlay(int playerId);
  public static native int nativeStop(int playerId);
  public static native int nativeSeek(int playerId, long positionMs);
  public static native int nativePause(int playerId);
  public static native int nativeResume(int playerId);
  public static native int nativeMuteAudio(int playerId, boolean mute);
  public static native int nativeSetAllAudioVolume(int playerId, int volume);
  public static native int nativeSetAudioPublishVolume(int playerId, int volume);
  public static native int nativeSetAudioPlayoutVolume(int playerId, int volume);
  public static native int nativeSetAudioPitch(int playerId, float pitch);
  public static native int nativeSetPlaybackSpeed(int playerId, float speed);
  public static native long nativeGetCurrentPlayPosInMS(int playerId);
  public static native long nativeGetDurationInMS(int playerId);
}
