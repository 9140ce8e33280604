package org.zelk.webrtc.sdk;

import org.zelk.webrtc.sdk.bean.ZELKCoreCollectionQuality;
import org.zelk.webrtc.sdk.bean.ZELKCoreStatistics;
import org.zelk.webrtc.sdk.bean.ZELKCoreVideoStreamType;
import org.zelk.webrtc.sdk.bean.ZELKCoreVolumeInfo;

/** The engine's events, called on the engine's notify and report threads. */
public interface ZELKCoreCallbackListener {
  void onError(int code, String message);
  void onWarning(int code, String message);
  void onEnterRoom(int result);
  void onSyncRoom();
  void onExitRoom(int reason);
  void onSwitchRole(int code, String message);
  void onQueryUser(String[] queried, String[] returned);
  void onRecvCustomCmdMsg(String userId, int cmdId, int seq, String message);
  void onMissCustomCmdMsg(String userId, int cmdId, int errorCode, int missed);
  void onRecvSEIMsg(String userId, String message);
  void onRemoteUserEnterRoom(String userId);
  void onRemoteUserLeaveRoom(String userId, int reason);
  void onUserVideoAvailable(String userId, boolean available);
  void onUserSubStreamAvailable(String userId, boolean available);
  void onUserAudioAvailable(String userId, boolean available);
  void onLocalVideoFallback(boolean fallback);
  void onRemoteVideoFallback(String userId, boolean fallback);
  void onControlStreamFailed(String userId, ZELKCoreVideoStreamType streamType, int controlType, boolean mute);
  void onFirstAudioFrame(String userId);
  void onFirstVideoFrameDecoded(String userId, int streamType, int width, int height);
  void onSendFirstLocalVideoFrame(ZELKCoreVideoStreamType streamType);
  void onSendFirstLocalAudioFrame();
  void onUserVideoSizeChanged(String userId, ZELKCoreVideoStreamType streamType, int width, int height);
  void onStatistics(ZELKCoreStatistics statistics);
  void onConnectionLost();
  void onTryToReconnect();
  void onConnectionRecovery();
  void onUserVoiceVolume(ZELKCoreVolumeInfo[] volumes, int count, int totalVolume);
  void onScreenCaptureStarted();
  void onScreenCapturePaused(int reason);
  void onScreenCaptureResumed(int reason);
  void onScreenCaptureStoped(int reason);
  void onNetworkQuality(ZELKCoreCollectionQuality[] qualities);
}
