package org.zelk.webrtc.sdk;

import org.zelk.webrtc.sdk.bean.ZELKCoreMediaPlayerStats;
import org.zelk.webrtc.sdk.bean.ZELKCoreMediaPlayerStreamInfo;

public interface ZELKCoreMediaPlayerObserver {
  void onPlayerStateChanged(int playerId, int state, int reason, String message);
  void onPlayProgress(int playerId, long positionMs, long durationMs);
  void onPlayBufferUpdated(int playerId, long bufferedMs);
  void onPlayerEvent(int playerId, int event, long value, String message);
  void onPlayerMediaStats(int playerId, ZELKCoreMediaPlayerStats stats);
  void onStreamInfo(int playerId, ZELKCoreMediaPlayerStreamInfo info);
}
