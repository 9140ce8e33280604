package org.zelk.demo;

import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Map;
import java.util.function.Consumer;
import org.zelk.webrtc.sdk.ZELKCoreCallbackListener;
import org.zelk.webrtc.sdk.ZELKCoreDeviceMetrics;
import org.zelk.webrtc.sdk.ZELKCoreLogCallback;
import org.zelk.webrtc.sdk.ZELKCoreMediaPlayerObserver;
import org.zelk.webrtc.sdk.ZELKCoreVTCallbackListener;
import org.zelk.webrtc.sdk.bean.ZELKCoreCollectionQuality;
import org.zelk.webrtc.sdk.bean.ZELKCoreLocalStatistics;
import org.zelk.webrtc.sdk.bean.ZELKCoreMediaPlayerStats;
import org.zelk.webrtc.sdk.bean.ZELKCoreMediaPlayerStreamInfo;
import org.zelk.webrtc.sdk.bean.ZELKCoreMusicPlayObserver;
import org.zelk.webrtc.sdk.bean.ZELKCoreRemoteStatistics;
import org.zelk.webrtc.sdk.bean.ZELKCoreStatistics;
import org.zelk.webrtc.sdk.bean.ZELKCoreVTResultType;
import org.zelk.webrtc.sdk.bean.ZELKCoreVideoStreamType;
import org.zelk.webrtc.sdk.bean.ZELKCoreVolumeInfo;

/**
 * The receiver of every engine callback: each goes to the journal, named and shaped as the C++
 * driver writes it, with the thread it came on; the few the run reacts to also reach hooks.
 */
final class DemoListener implements ZELKCoreCallbackListener, ZELKCoreVTCallbackListener,
    ZELKCoreMediaPlayerObserver, ZELKCoreMusicPlayObserver, ZELKCoreLogCallback, ZELKCoreDeviceMetrics {
  /** The figures of the last statistics callback, for the per-second line. */
  static final class LastStatistics {
    long tMs = -1;
    int rtt, uploadLoss, downloadLoss, sendKbps, recvKbps;
  }

  interface VideoHook {
    void on(String user, int streamType, boolean available);
  }

  private final Journal journal;
  private final PrintStream log;
  // Hooks, set before the engine can call; run on the callback's thread.
  volatile VideoHook onVideo;
  volatile Consumer<String> onRemoteLeave;
  private LastStatistics last = new LastStatistics();
  private long lastSent, lastReceived, lastBytesMs = -1;
  private volatile int peakVolume;

  DemoListener(Journal journal, PrintStream log) {
    this.journal = journal;
    this.log = log;
  }

  synchronized LastStatistics lastStatistics() {
    LastStatistics c = new LastStatistics();
    c.tMs = last.tMs;
    c.rtt = last.rtt;
    c.uploadLoss = last.uploadLoss;
    c.downloadLoss = last.downloadLoss;
    c.sendKbps = last.sendKbps;
    c.recvKbps = last.recvKbps;
    return c;
  }

  int peakVolume() {
    return peakVolume;
  }

  private static String text(String s) {
    return s == null ? "" : s;
  }

  private static int type(ZELKCoreVideoStreamType t) {
    return t == null ? -1 : t.nativeIndex;
  }

  static String hex(byte[] bytes) {
    StringBuilder b = new StringBuilder(bytes.length * 2);
    for (byte x : bytes) b.append(Character.forDigit((x >> 4) & 15, 16)).append(Character.forDigit(x & 15, 16));
    return b.toString();
  }

  private void cb(String name, Object... keysAndValues) {
    journal.callback(name, Json.object(keysAndValues));
  }

  @Override public void onError(int code, String message) { cb("OnError", "code", code, "message", text(message)); }
  @Override public void onWarning(int code, String message) { cb("OnWarning", "code", code, "message", text(message)); }
  @Override public void onEnterRoom(int result) { cb("OnEnterRoom", "result", result); }
  @Override public void onSyncRoom() { cb("OnSyncRoom"); }
  @Override public void onExitRoom(int reason) { cb("OnExitRoom", "reason", reason); }
  @Override public void onSwitchRole(int code, String message) { cb("OnSwitchRole", "code", code, "message", text(message)); }

  @Override public void onQueryUser(String[] queried, String[] returned) {
    List<Object> q = Json.list(), r = Json.list();
    if (queried != null) for (String s : queried) q.add(text(s));
    if (returned != null) for (String s : returned) r.add(text(s));
    cb("OnQueryUser", "queried", q, "returned", r);
  }

  @Override public void onRecvCustomCmdMsg(String userId, int cmdId, int seq, String message) {
    String m = text(message);
    byte[] bytes = m.getBytes(StandardCharsets.UTF_8);
    // The bytes as the application got them (the binding turns what is not UTF-8 into U+FFFD).
    String hex = hex(bytes);
    Map<String, Object> a = Json.object("user", text(userId), "cmd", cmdId, "seq", seq, "text", m,
        "length", bytes.length, "hex", hex);
    journal.callback("OnRecvCustomCmdMsg", a);
    journal.add("messages_received", Json.object("user", text(userId), "cmd", cmdId, "seq", seq,
        "text", m, "length", a.get("length"), "hex", hex));
  }

  @Override public void onMissCustomCmdMsg(String userId, int cmdId, int errorCode, int missed) {
    cb("OnMissCustomCmdMsg", "user", text(userId), "cmd", cmdId, "error", errorCode, "missed", missed);
  }

  @Override public void onRecvSEIMsg(String userId, String message) { cb("OnRecvSEIMsg", "user", text(userId), "text", text(message)); }
  @Override public void onRemoteUserEnterRoom(String userId) { cb("OnRemoteUserEnterRoom", "user", text(userId)); }

  @Override public void onRemoteUserLeaveRoom(String userId, int reason) {
    cb("OnRemoteUserLeaveRoom", "user", text(userId), "reason", reason);
    Consumer<String> hook = onRemoteLeave;
    if (hook != null) hook.accept(text(userId));
  }

  @Override public void onUserVideoAvailable(String userId, boolean available) {
    cb("OnUserVideoAvailable", "user", text(userId), "available", available);
    VideoHook hook = onVideo;
    if (hook != null) hook.on(text(userId), ZELKCoreVideoStreamType.BIG.nativeIndex, available);
  }

  @Override public void onUserSubStreamAvailable(String userId, boolean available) {
    cb("OnUserSubStreamAvailable", "user", text(userId), "available", available);
    VideoHook hook = onVideo;
    if (hook != null) hook.on(text(userId), ZELKCoreVideoStreamType.SUB.nativeIndex, available);
  }

  @Override public void onUserAudioAvailable(String userId, boolean available) { cb("OnUserAudioAvailable", "user", text(userId), "available", available); }
  @Override public void onLocalVideoFallback(boolean fallback) { cb("OnLocalVideoFallback", "fallback", fallback); }
  @Override public void onRemoteVideoFallback(String userId, boolean fallback) { cb("OnRemoteVideoFallback", "user", text(userId), "fallback", fallback); }

  @Override public void onControlStreamFailed(String userId, ZELKCoreVideoStreamType streamType, int controlType, boolean mute) {
    cb("OnControlStreamFailed", "user", text(userId), "stream_type", type(streamType), "control_type", controlType, "mute", mute);
  }

  @Override public void onFirstAudioFrame(String userId) { cb("OnFirstAudioFrame", "user", text(userId)); }

  @Override public void onFirstVideoFrameDecoded(String userId, int streamType, int width, int height) {
    cb("OnFirstVideoFrameDecoded", "user", text(userId), "stream_type", streamType, "width", width, "height", height);
  }

  @Override public void onSendFirstLocalVideoFrame(ZELKCoreVideoStreamType streamType) { cb("OnSendFirstLocalVideoFrame", "stream_type", type(streamType)); }
  @Override public void onSendFirstLocalAudioFrame() { cb("OnSendFirstLocalAudioFrame"); }

  @Override public void onUserVideoSizeChanged(String userId, ZELKCoreVideoStreamType streamType, int width, int height) {
    cb("OnUserVideoSizeChanged", "user", text(userId), "stream_type", type(streamType), "width", width, "height", height);
  }

  @Override public void onStatistics(ZELKCoreStatistics s) {
    long sent = s.sendBytes == null ? 0 : s.sendBytes, received = s.receiveBytes == null ? 0 : s.receiveBytes;
    List<Object> local = Json.list(), remote = Json.list();
    int sendKbps = 0, recvKbps = 0;
    if (s.localArray != null) {
      for (ZELKCoreLocalStatistics l : s.localArray) {
        local.add(Json.object("stream_type", type(l.streamType), "width", l.width, "height", l.height,
            "frame_rate", l.frameRate, "video_bitrate", l.videoBitrate, "audio_bitrate", l.audioBitrate,
            "available_send_bandwidth", l.availableSendBandwidth));
        sendKbps += l.videoBitrate + l.audioBitrate;
      }
    }
    if (s.remoteArray != null) {
      for (ZELKCoreRemoteStatistics r : s.remoteArray) {
        // The natives hand the record's fields in its order: loss, size, rate, bitrates,
        // receive bandwidth, jitter buffer.
        remote.add(Json.object("user", text(r.userId), "stream_type", type(r.streamType),
            "packet_loss", r.r1, "width", r.r2, "height", r.r3, "frame_rate", r.r4,
            "video_bitrate", r.r5, "audio_bitrate", r.r6, "jitter_buffer_ms", r.r8));
        recvKbps += r.r5 + r.r6;
      }
    }
    Map<String, Object> a = Json.object("app_cpu", s.appCpu, "system_cpu", s.systemCpu,
        "upload_loss", s.upLoss, "download_loss", s.downLoss, "rtt", s.rtt, "bytes_sent", sent,
        "bytes_received", received, "local", local, "remote", remote);
    journal.callback("OnStatistics", a);
    journal.add("statistics", new java.util.LinkedHashMap<>(a));
    synchronized (this) {
      long now = journal.now();
      // The byte counters give the rates when the entries carry none.
      if (lastBytesMs >= 0 && now > lastBytesMs) {
        long ms = now - lastBytesMs;
        if (sendKbps == 0 && sent >= lastSent) sendKbps = (int) ((sent - lastSent) * 8 / ms);
        if (recvKbps == 0 && received >= lastReceived) recvKbps = (int) ((received - lastReceived) * 8 / ms);
      }
      lastSent = sent;
      lastReceived = received;
      lastBytesMs = now;
      LastStatistics n = new LastStatistics();
      n.tMs = now;
      n.rtt = s.rtt;
      n.uploadLoss = s.upLoss;
      n.downloadLoss = s.downLoss;
      n.sendKbps = sendKbps;
      n.recvKbps = recvKbps;
      last = n;
    }
  }

  @Override public void onConnectionLost() { cb("OnConnectionLost"); }
  @Override public void onTryToReconnect() { cb("OnTryToReconnect"); }
  @Override public void onConnectionRecovery() { cb("OnConnectionRecovery"); }

  @Override public void onUserVoiceVolume(ZELKCoreVolumeInfo[] volumes, int count, int totalVolume) {
    Map<String, Object> users = Json.object();
    int peak = 0;
    if (volumes != null) {
      for (ZELKCoreVolumeInfo v : volumes) {
        users.put(text(v.userId), v.volume);
        peak = Math.max(peak, v.volume);
      }
    }
    peakVolume = Math.max(peak, totalVolume);
    journal.add("volumes", Json.object("total", totalVolume, "users", users));
  }

  @Override public void onScreenCaptureStarted() { cb("OnScreenCaptureStarted"); }
  @Override public void onScreenCapturePaused(int reason) { cb("OnScreenCapturePaused", "reason", reason); }
  @Override public void onScreenCaptureResumed(int reason) { cb("OnScreenCaptureResumed", "reason", reason); }
  @Override public void onScreenCaptureStoped(int reason) { cb("OnScreenCaptureStoped", "reason", reason); }

  @Override public void onNetworkQuality(ZELKCoreCollectionQuality[] qualities) {
    Map<String, Object> a = Json.object();
    if (qualities != null) for (ZELKCoreCollectionQuality q : qualities) a.put(text(q.userId), q.quality);
    journal.add("network_quality", a);
  }

  // The answer text holds the token: only the outcome is kept.
  @Override public void onVTResult(ZELKCoreVTResultType type, String text, int code, String message) {
    cb("OnVTResult", "type", type == null ? -1 : type.nativeIndex, "code", code, "message", text(message));
  }

  // The player's states, events and stream facts; progress and media statistics are left out.
  @Override public void onPlayerStateChanged(int playerId, int state, int reason, String message) {
    cb("MediaPlayer.OnPlayerStateChanged", "player", playerId, "state", state, "reason", reason, "message", text(message));
  }
  // The music observer's progress has the same signature: both are ignored.
  @Override public void onPlayProgress(int id, long positionMs, long durationMs) {}
  @Override public void onPlayBufferUpdated(int playerId, long bufferedMs) {}
  @Override public void onPlayerEvent(int playerId, int event, long value, String message) {
    cb("MediaPlayer.OnPlayerEvent", "player", playerId, "event", event, "value", value, "message", text(message));
  }
  @Override public void onPlayerMediaStats(int playerId, ZELKCoreMediaPlayerStats stats) {}
  @Override public void onStreamInfo(int playerId, ZELKCoreMediaPlayerStreamInfo info) { cb("MediaPlayer.OnStreamInfo", "player", playerId); }

  @Override public void onStart(int musicId, int errorCode) { cb("Music.OnStart", "music", musicId, "error", errorCode); }
  @Override public void onComplete(int musicId, int errorCode) { cb("Music.OnComplete", "music", musicId, "error", errorCode); }

  @Override public boolean isVerboseLogEnabled() { return false; }

  @Override public void onLog(String message, Integer severity, String tag) {
    if (log == null) return;
    synchronized (log) {
      log.println(journal.now() + " " + (severity == null ? -1 : severity) + " " + text(tag) + " " + text(message));
      log.flush();
    }
  }

  // A quiet machine on a wired network.
  @Override public int getAppCpu() { return 5; }
  @Override public int getAppMemUsage() { return 100; }
  @Override public int getSysCpu() { return 10; }
  @Override public int getMemUsage() { return 1000; }
  @Override public int getWifiStrength() { return 0; }
  @Override public String getNetworkType() { return "ethernet"; }
  @Override public String getVideoRenderStates(String userId, int streamType) { return ""; }
}
