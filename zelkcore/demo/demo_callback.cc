/*
 * Turns the engine's callbacks into journal entries: a typical handler builds a JSON object from
 * its arguments and files it under the callback's name. Some handlers also pass the event on:
 * remote leave and video availability go to hooks once the entry is written. Statistics and
 * volumes also update members that hold the latest values, the statistics under stats_mu_. Volumes
 * and network quality are added under names of their own and not filed as callbacks. Log lines go
 * to a file under a separate lock.
 */
#include "demo_callback.h"

#include <algorithm>
#include <cstdio>

namespace zelk {
namespace demo {
namespace {

// Building a std::string from a null pointer is undefined, so terminated strings from the engine
// pass through here; null becomes an empty text.
std::string Text(const char* text) { return text ? text : ""; }

// An object from the start, so a handler that adds no members still files {} and not null, as
// OnNetworkQuality does with a count of 0.
Json::Value Args() { return Json::Value(Json::objectValue); }

}  // namespace

LastStatistics DemoCallback::last_statistics() const {
  // Returns a copy made under the lock, so the fields all come from the same OnStatistics call.
  std::lock_guard<std::mutex> lock(stats_mu_);
  return last_;
}

void DemoCallback::OnError(int32_t code, const char* message) {
  Json::Value a = Args();
  a["code"] = code;
  a["message"] = Text(message);
  journal_->Callback("OnError", a);
}

void DemoCallback::OnWarning(int32_t code, const char* message) {
  Json::Value a = Args();
  a["code"] = code;
  a["message"] = Text(message);
  journal_->Callback("OnWarning", a);
}

void DemoCallback::OnEnterRoom(int32_t result) {
  Json::Value a = Args();
  a["result"] = result;
  journal_->Callback("OnEnterRoom", a);
}

void DemoCallback::OnSyncRoom() { journal_->Callback("OnSyncRoom"); }

void DemoCallback::OnExitRoom(int32_t reason) {
  Json::Value a = Args();
  a["reason"] = reason;
  journal_->Callback("OnExitRoom", a);
}

void DemoCallback::OnSwitchRole(int32_t code, const char* message) {
  Json::Value a = Args();
  a["code"] = code;
  a["message"] = Text(message);
  journal_->Callback("OnSwitchRole", a);
}

void DemoCallback::OnQueryUser(const char** queried, int32_t queried_count,
                               const char** returned, int32_t returned_count) {
  Json::Value a = Args();
  // Set as arrays first, so that a null or empty list is filed as [] and not left out.
  a["queried"] = Json::Value(Json::arrayValue);
  a["returned"] = Json::Value(Json::arrayValue);
  for (int32_t i = 0; queried && i < queried_count; ++i) a["queried"].append(Text(queried[i]));
  for (int32_t i = 0; returned && i < returned_count; ++i) a["returned"].append(Text(returned[i]));
  journal_->Callback("OnQueryUser", a);
}

void DemoCallback::OnRecvCustomCmdMsg(const char* user_id, int32_t cmd_id, int32_t seq,
                                      const char* message, int32_t length) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  a["cmd"] = cmd_id;
  a["seq"] = seq;
  // Built from the length, not up to a terminator, so zero bytes inside the message are kept. The
  // test for length > 0 matters, since a negative value would turn into a huge size.
  a["text"] = message && length > 0 ? std::string(message, length) : std::string();
  a["length"] = length;
  // The bytes as they came, whatever their encoding.
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (int32_t i = 0; message && i < length; ++i) {
    // Unsigned before the shift: a plain char may be negative and would index outside kHex. The
    // byte 0xE4 gives 14 and 4, which is e4.
    const unsigned char b = static_cast<unsigned char>(message[i]);
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  a["hex"] = hex;
  journal_->Callback("OnRecvCustomCmdMsg", a);
  // Filed twice with the same fields: once as a callback and once among the received messages.
  journal_->Add("messages_received", a);
}

void DemoCallback::OnMissCustomCmdMsg(const char* user_id, int32_t cmd_id, int32_t error_code,
                                      int32_t missed) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  a["cmd"] = cmd_id;
  a["error"] = error_code;
  a["missed"] = missed;
  journal_->Callback("OnMissCustomCmdMsg", a);
}

void DemoCallback::OnRecvSEIMsg(const char* user_id, const char* message, int32_t length) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  // As in OnRecvCustomCmdMsg, the length decides how much is copied; null or a length of 0 or less
  // gives an empty text.
  a["text"] = message && length > 0 ? std::string(message, length) : std::string();
  journal_->Callback("OnRecvSEIMsg", a);
}

void DemoCallback::OnRemoteUserEnterRoom(const char* user_id) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  journal_->Callback("OnRemoteUserEnterRoom", a);
}

void DemoCallback::OnRemoteUserLeaveRoom(const char* user_id, int32_t reason) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  a["reason"] = reason;
  journal_->Callback("OnRemoteUserLeaveRoom", a);
  // The hook is optional and runs after the journal entry, on the thread that made the callback,
  // so slow work in it holds the caller up.
  if (on_remote_leave) on_remote_leave(Text(user_id));
}

void DemoCallback::OnUserVideoAvailable(const char* user_id, bool available) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  a["available"] = available;
  journal_->Callback("OnUserVideoAvailable", a);
  // The callback has no stream type argument, so the type follows from which callback came: big
  // here, sub in OnUserSubStreamAvailable.
  if (on_video) on_video(Text(user_id), kZELKCoreVideoStreamBig, available);
}

void DemoCallback::OnUserSubStreamAvailable(const char* user_id, bool available) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  a["available"] = available;
  journal_->Callback("OnUserSubStreamAvailable", a);
  if (on_video) on_video(Text(user_id), kZELKCoreVideoStreamSub, available);
}

void DemoCallback::OnUserAudioAvailable(const char* user_id, bool available) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  a["available"] = available;
  journal_->Callback("OnUserAudioAvailable", a);
}

void DemoCallback::OnLocalVideoFallback(bool fallback) {
  Json::Value a = Args();
  a["fallback"] = fallback;
  journal_->Callback("OnLocalVideoFallback", a);
}

void DemoCallback::OnRemoteVideoFallback(const char* user_id, bool fallback) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  a["fallback"] = fallback;
  journal_->Callback("OnRemoteVideoFallback", a);
}

void DemoCallback::OnControlStreamFailed(const char* user_id, int32_t stream_type,
                                         int32_t control_type, bool mute) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  a["stream_type"] = stream_type;
  a["control_type"] = control_type;
  a["mute"] = mute;
  journal_->Callback("OnControlStreamFailed", a);
}

void DemoCallback::OnFirstAudioFrame(const char* user_id) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  journal_->Callback("OnFirstAudioFrame", a);
}

void DemoCallback::OnFirstVideoFrameDecoded(const char* user_id, int32_t stream_type,
                                            int32_t width, int32_t height) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  a["stream_type"] = stream_type;
  a["width"] = width;
  a["height"] = height;
  journal_->Callback("OnFirstVideoFrameDecoded", a);
}

void DemoCallback::OnSendFirstLocalVideoFrame(int32_t stream_type) {
  Json::Value a = Args();
  a["stream_type"] = stream_type;
  journal_->Callback("OnSendFirstLocalVideoFrame", a);
}

void DemoCallback::OnSendFirstLocalAudioFrame() { journal_->Callback("OnSendFirstLocalAudioFrame"); }

void DemoCallback::OnUserVideoSizeChanged(const char* user_id, int32_t stream_type, int32_t width,
                                          int32_t height) {
  Json::Value a = Args();
  a["user"] = Text(user_id);
  a["stream_type"] = stream_type;
  a["width"] = width;
  a["height"] = height;
  journal_->Callback("OnUserVideoSizeChanged", a);
}

void DemoCallback::OnStatistics(const ZELKCoreStatistics& s) {
  Json::Value a = Args();
  a["app_cpu"] = s.app_cpu;
  a["system_cpu"] = s.system_cpu;
  a["upload_loss"] = s.upload_loss;
  a["download_loss"] = s.download_loss;
  a["rtt"] = s.rtt;
  a["bytes_sent"] = Json::UInt64(s.bytes_sent);
  a["bytes_received"] = Json::UInt64(s.bytes_received);
  a["local"] = Json::Value(Json::arrayValue);
  a["remote"] = Json::Value(Json::arrayValue);
  // Sums over the entries; they stay 0 when the lists are null, empty or carry no bitrates, which
  // is what lets the byte counters take over below.
  int send_kbps = 0, recv_kbps = 0;
  for (int32_t i = 0; s.local_stats && i < s.local_stats_count; ++i) {
    const ZELKCoreLocalStatistics& l = s.local_stats[i];
    Json::Value e(Json::objectValue);
    e["stream_type"] = l.stream_type;
    e["width"] = l.width;
    e["height"] = l.height;
    e["frame_rate"] = l.frame_rate;
    e["video_bitrate"] = l.video_bitrate;
    e["audio_bitrate"] = l.audio_bitrate;
    e["available_send_bandwidth"] = l.available_send_bandwidth;
    e["packet_loss"] = l.packet_loss;
    a["local"].append(e);
    // Video and audio count together over all local entries: 800 + 40 and 300 + 0 give 1140.
    send_kbps += l.video_bitrate + l.audio_bitrate;
  }
  for (int32_t i = 0; s.remote_stats && i < s.remote_stats_count; ++i) {
    const ZELKCoreRemoteStatistics& r = s.remote_stats[i];
    Json::Value e(Json::objectValue);
    e["user"] = Text(r.user_id);
    e["stream_type"] = r.stream_type;
    e["packet_loss"] = r.packet_loss;
    e["width"] = r.width;
    e["height"] = r.height;
    e["frame_rate"] = r.frame_rate;
    e["video_bitrate"] = r.video_bitrate;
    e["audio_bitrate"] = r.audio_bitrate;
    e["jitter_buffer_ms"] = r.jitter_buffer_ms;
    a["remote"].append(e);
    recv_kbps += r.video_bitrate + r.audio_bitrate;
  }
  // The journal entries are written before the lock is taken, so a reader of last_statistics does
  // not wait for them.
  journal_->Callback("OnStatistics", a);
  journal_->Add("statistics", a);
  std::lock_guard<std::mutex> lock(stats_mu_);
  const int64_t now = journal_->Now();
  // The byte counters give the rates when the entries carry none.
  if (last_bytes_t_ms_ >= 0 && now > last_bytes_t_ms_) {
    // Greater than 0 by the test above, so the divisions below cannot be by zero. A negative
    // last_bytes_t_ms_ skips this block.
    const int64_t ms = now - last_bytes_t_ms_;
    if (send_kbps == 0 && s.bytes_sent >= last_sent_) {
      // Bytes x 8 / ms is kilobits per second: 250000 bytes in 2000 ms give 1000. A counter lower
      // than last time gives no rate, and the sum stays 0.
      send_kbps = static_cast<int>((s.bytes_sent - last_sent_) * 8 / ms);
    }
    if (recv_kbps == 0 && s.bytes_received >= last_received_) {
      recv_kbps = static_cast<int>((s.bytes_received - last_received_) * 8 / ms);
    }
  }
  // Updated on every call, even when the entries had bitrates, so the next difference covers one
  // interval only.
  last_sent_ = s.bytes_sent;
  last_received_ = s.bytes_received;
  last_bytes_t_ms_ = now;
  last_.t_ms = now;
  last_.rtt = s.rtt;
  last_.upload_loss = s.upload_loss;
  last_.download_loss = s.download_loss;
  last_.send_kbps = send_kbps;
  last_.recv_kbps = recv_kbps;
}

void DemoCallback::OnConnectionLost() { journal_->Callback("OnConnectionLost"); }
void DemoCallback::OnTryToReconnect() { journal_->Callback("OnTryToReconnect"); }
void DemoCallback::OnConnectionRecovery() { journal_->Callback("OnConnectionRecovery"); }

void DemoCallback::OnUserVoiceVolume(const ZELKCoreVolumeInfo* entries, int32_t count,
                                     int32_t total_volume) {
  Json::Value a = Args();
  a["total"] = total_volume;
  a["users"] = Json::Value(Json::objectValue);
  int peak = 0;
  for (int32_t i = 0; entries && i < count; ++i) {
    // A user listed twice keeps the last volume in the journal, while peak takes in both.
    a["users"][Text(entries[i].user_id)] = entries[i].volume;
    peak = std::max(peak, static_cast<int>(entries[i].volume));
  }
  // Replaced on each call, not a maximum over time: volumes 12 and 30 with a total of 25 give 30,
  // and a call with zeros brings it back to 0.
  peak_volume_ = std::max(peak, static_cast<int>(total_volume));
  journal_->Add("volumes", a);
}

void DemoCallback::OnScreenCaptureStarted() { journal_->Callback("OnScreenCaptureStarted"); }

void DemoCallback::OnScreenCapturePaused(int32_t reason) {
  Json::Value a = Args();
  a["reason"] = reason;
  journal_->Callback("OnScreenCapturePaused", a);
}

void DemoCallback::OnScreenCaptureResumed(int32_t reason) {
  Json::Value a = Args();
  a["reason"] = reason;
  journal_->Callback("OnScreenCaptureResumed", a);
}

void DemoCallback::OnScreenCaptureStoped(int32_t reason) {
  Json::Value a = Args();
  a["reason"] = reason;
  journal_->Callback("OnScreenCaptureStoped", a);
}

void DemoCallback::OnNetworkQuality(int32_t count, const ZELKCoreCollectionQuality* entries) {
  Json::Value a = Args();
  // Keyed by user, so a repeated user id overwrites the earlier quality.
  for (int32_t i = 0; entries && i < count; ++i) a[Text(entries[i].user_id)] = entries[i].quality;
  journal_->Add("network_quality", a);
}

void DemoCallback::OnVTResult(ZELKCoreVTResultType type, const char* /*text*/, int32_t code,
                              const char* message) {
  // The answer text holds the token: only the outcome is kept.
  Json::Value a = Args();
  a["type"] = static_cast<int>(type);
  a["code"] = code;
  a["message"] = Text(message);
  journal_->Callback("OnVTResult", a);
}

void DemoCallback::OnPlayerStateChanged(int32_t player_id, int32_t state, int32_t reason,
                                        const char* message) {
  Json::Value a = Args();
  a["player"] = player_id;
  a["state"] = state;
  a["reason"] = reason;
  a["message"] = Text(message);
  // The prefix keeps player events apart from engine callbacks in the journal; the music handlers
  // below do the same, with names as general as OnStart.
  journal_->Callback("MediaPlayer.OnPlayerStateChanged", a);
}

void DemoCallback::OnPlayerEvent(int32_t player_id, int32_t event, int64_t value,
                                 const char* message) {
  Json::Value a = Args();
  a["player"] = player_id;
  a["event"] = event;
  // The cast picks JsonCpp's 64-bit type, so a large value is not narrowed.
  a["value"] = Json::Int64(value);
  a["message"] = Text(message);
  journal_->Callback("MediaPlayer.OnPlayerEvent", a);
}

// Files only which player it was; the stream details are not recorded.
void DemoCallback::OnStreamInfo(int32_t player_id, const ZELKCoreMediaPlayerStreamInfo&) {
  Json::Value a = Args();
  a["player"] = player_id;
  journal_->Callback("MediaPlayer.OnStreamInfo", a);
}

void DemoCallback::OnStart(int32_t music_id, int32_t error_code) {
  Json::Value a = Args();
  a["music"] = music_id;
  a["error"] = error_code;
  journal_->Callback("Music.OnStart", a);
}

void DemoCallback::OnComplete(int32_t music_id, int32_t error_code) {
  Json::Value a = Args();
  a["music"] = music_id;
  a["error"] = error_code;
  journal_->Callback("Music.OnComplete", a);
}

void DemoCallback::OnLog(const std::string& text, int level, const std::string& tag) {
  if (!log_) return;
  // Held for print and flush together, so lines from several threads do not mix.
  std::lock_guard<std::mutex> lock(log_mu_);
  std::fprintf(log_, "%lld %d %s %s\n", static_cast<long long>(journal_->Now()), level,
               tag.c_str(), text.c_str());
  // Flushed after each line, so earlier lines are not lost in the stdio buffer if the process
  // dies.
  std::fflush(log_);
}

}  // namespace demo
}  // namespace zelk
