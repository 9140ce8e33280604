package org.zelk.webrtc.sdk;

import java.util.Arrays;
import org.zelk.webrtc.sdk.bean.ZELKCoreCollectionQuality;
import org.zelk.webrtc.sdk.bean.ZELKCoreLocalStatistics;
import org.zelk.webrtc.sdk.bean.ZELKCoreRemoteStatistics;
import org.zelk.webrtc.sdk.bean.ZELKCoreStatistics;
import org.zelk.webrtc.sdk.bean.ZELKCoreVideoStreamType;
import org.zelk.webrtc.sdk.bean.ZELKCoreVolumeInfo;

/** Writes every listener call into a journal as text. */
class JournalListener implements ZELKCoreCallbackListener {
  final Beans.Journal journal = new Beans.Journal();

  private void add(String s) {
    journal.add(s);
  }

  /** Strings with their UTF-16 units outside ASCII spelled out. */
  static String t(String s) {
    if (s == null) return "null";
    StringBuilder b = new StringBuilder();
    for (char c : s.toCharArray()) {
      if (c >= 0x20 && c < 0x7f) b.append(c);
      else b.append(String.format("\\u%04X", (int) c));
    }
    return b.toString();
  }

  @Override public void onError(int code, String message) { add("onError " + code + " " + t(message)); }
  @Override public void onWarning(int code, String message) { add("onWarning " + code + " " + t(message)); }
  @Override public void onEnterRoom(int result) { add("onEnterRoom " + result); }
  @Override public void onSyncRoom() { add("onSyncRoom"); }
  @Override public void onExitRoom(int reason) { add("onExitRoom " + reason); }
  @Override public void onSwitchRole(int code, String message) { add("onSwitchRole " + code + " " + t(message)); }
  @Override public void onQueryUser(String[] queried, String[] returned) {
    String[] r = new String[returned.length];
    for (int i = 0; i < r.length; i++) r[i] = t(returned[i]);
    add("onQueryUser " + Arrays.toString(queried) + " " + Arrays.toString(r));
  }
  @Override public void onRecvCustomCmdMsg(String userId, int cmdId, int seq, String message) {
    add("onRecvCustomCmdMsg " + t(userId) + " " + cmdId + " " + seq + " " + t(message));
  }
  @Override public void onMissCustomCmdMsg(String userId, int cmdId, int errorCode, int missed) {
    add("onMissCustomCmdMsg " + t(userId) + " " + cmdId + " " + errorCode + " " + missed);
  }
  @Override public void onRecvSEIMsg(String userId, String message) { add("onRecvSEIMsg " + t(userId) + " " + t(message)); }
  @Override public void onRemoteUserEnterRoom(String userId) { add("onRemoteUserEnterRoom " + t(userId)); }
  @Override public void onRemoteUserLeaveRoom(String userId, int reason) { add("onRemoteUserLeaveRoom " + t(userId) + " " + reason); }
  @Override public void onUserVideoAvailable(String userId, boolean a) { add("onUserVideoAvailable " + t(userId) + " " + a); }
  @Override public void onUserSubStreamAvailable(String userId, boolean a) { add("onUserSubStreamAvailable " + t(userId) + " " + a); }
  @Override public void onUserAudioAvailable(String userId, boolean a) { add("onUserAudioAvailable " + t(userId) + " " + a); }
  @Override public void onLocalVideoFallback(boolean f) { add("onLocalVideoFallback " + f); }
  @Override public void onRemoteVideoFallback(String userId, boolean f) { add("onRemoteVideoFallback " + t(userId) + " " + f); }
  @Override public void onControlStreamFailed(String userId, ZELKCoreVideoStreamType type, int control, boolean mute) {
    add("onControlStreamFailed " + t(userId) + " " + type + " " + control + " " + mute);
  }
  @Override public void onFirstAudioFrame(String userId) { add("onFirstAudioFrame " + t(userId)); }
  @Override public void onFirstVideoFrameDecoded(String userId, int type, int w, int h) {
    add("onFirstVideoFrameDecoded " + t(userId) + " " + type + " " + w + " " + h);
  }
  @Override public void onSendFirstLocalVideoFrame(ZELKCoreVideoStreamType type) { add("onSendFirstLocalVideoFrame " + type); }
  @Override public void onSendFirstLocalAudioFrame() { add("onSendFirstLocalAudioFrame"); }
  @Override public void onUserVideoSizeChanged(String userId, ZELKCoreVideoStreamType type, int w, int h) {
    add("onUserVideoSizeChanged " + t(userId) + " " + type + " " + w + " " + h);
  }
  @Override public void onStatistics(ZELKCoreStatistics s) {
    StringBuilder b = new StringBuilder("onStatistics ");
    b.append(s.appCpu).append(',').append(s.systemCpu).append(',').append(s.upLoss).append(',')
        .append(s.downLoss).append(',').append(s.rtt).append(',').append(s.sendBytes).append(',')
        .append(s.receiveBytes).append(" local ").append(s.localCount).append(':');
    for (ZELKCoreLocalStatistics l : s.localArray) {
      b.append('[').append(l.width).append(',').append(l.height).append(',').append(l.frameRate)
          .append(',').append(l.videoBitrate).append(',').append(l.reserved).append(',')
          .append(l.audioBitrate).append(',').append(l.availableSendBandwidth).append(',')
          .append(l.streamType).append(']');
    }
    b.append(" remote ").append(s.remoteCount).append(':');
    for (ZELKCoreRemoteStatistics r : s.remoteArray) {
      b.append('[').append(r.userId);
      int[] v = {r.r1, r.r2, r.r3, r.r4, r.r5, r.r6, r.r7, r.r8, r.r9, r.r10, r.r11, r.r12, r.r13, r.r14, r.r15};
      for (int x : v) b.append(',').append(x);
      b.append(',').append(r.streamType).append(']');
    }
    add(b.toString());
  }
  @Override public void onConnectionLost() { add("onConnectionLost"); }
  @Override public void onTryToReconnect() { add("onTryToReconnect"); }
  @Override public void onConnectionRecovery() { add("onConnectionRecovery"); }
  @Override public void onUserVoiceVolume(ZELKCoreVolumeInfo[] v, int count, int total) {
    StringBuilder b = new StringBuilder("onUserVoiceVolume ");
    for (ZELKCoreVolumeInfo i : v) b.append('[').append(i.userId).append(',').append(i.volume).append(',').append(i.reserved).append(']');
    add(b.append(' ').append(count).append(' ').append(total).toString());
  }
  @Override public void onScreenCaptureStarted() { add("onScreenCaptureStarted"); }
  @Override public void onScreenCapturePaused(int reason) { add("onScreenCapturePaused " + reason); }
  @Override public void onScreenCaptureResumed(int reason) { add("onScreenCaptureResumed " + reason); }
  @Override public void onScreenCaptureStoped(int reason) { add("onScreenCaptureStoped " + reason); }
  @Override public void onNetworkQuality(ZELKCoreCollectionQuality[] q) {
    StringBuilder b = new StringBuilder("onNetworkQuality ");
    for (ZELKCoreCollectionQuality i : q) b.append('[').append(i.userId).append(',').append(i.quality).append(']');
    add(b.toString());
  }
}
