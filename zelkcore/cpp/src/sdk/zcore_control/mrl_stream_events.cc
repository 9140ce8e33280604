// What the media peer and the peer connection report of a stream: first
// frames, SEI, the media server's video decisions, role changes, the
// media-server channel, statistics, status reports and route probes.
#include <string>
#include <utility>

#include "net/mtr/mtr_client_manager.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_control/mrl_report_status.h"
#include "sdk/zcore_control/mrl_stream.h"
#include "sdk/zcore_webrtc/mrl_webrtc_peer.h"

namespace zelk {

namespace {

// A path this bad is probed again at once.
constexpr int64_t kBadRttMs = 100;
// Both limits are compared with a strict "greater than" in DispatchReportStatus_t: an rtt of
// exactly 100 or a loss of exactly 20 does not count as bad.
constexpr double kBadLossPercent = 20;

}  // namespace

// Reads config_, so it works only inside MrlStream's members. It is undefined again at the end of
// the file, which lets another source file define its own macro of the same name.
#define STREAM_LOG(sev) ZLOG_REPORT(sev, rtc::GetStreamLogModule(config_->is_local), rtc::kLogTypeKernal)

// The duration counts from start_time_ms_: with a start at 1000 and a frame at 1450 it is 450. A
// local stream only logs it; a remote one also reports the action and tells the observer.
void MrlStream::OnFirstVideoFrame(const std::string& connection_id, int64_t time_ms,
                                  const webrtc::VideoFrame& frame) {
  int64_t duration = time_ms - start_time_ms_;
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", connection_id: " << connection_id
                      << ", first video frame (" << frame.width() << "x" << frame.height() << ")"
                      << ", consume: " << duration;
  if (config_->is_local) return;
  Json::Value options(Json::objectValue);
  options["remote_id"] = user_id_;
  options["stream"] = stream_id_;
  options["duration"] = static_cast<Json::Int64>(duration);
  // The action is reported even while notifications are muted; muting silences only the observer
  // call below.
  ReportAction("firstVideoShow", options);
  if (stream_observer_ && !Muted()) {
    stream_observer_->OnFirstVideoFrameDecoded(user_id_, config_->stream_type, frame.width(),
                                               frame.height(), static_cast<int32_t>(duration));
  }
}

// Unlike the first video frame there is no early return for a local stream, and the observer is
// told before the action is reported.
void MrlStream::OnFirstAudioFrame(const std::string& connection_id, int64_t time_ms) {
  int64_t duration = time_ms - start_time_ms_;
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", connection_id_: " << connection_id
                      << ", first audio frame consume (" << duration << ")";
  if (stream_observer_ && !Muted()) stream_observer_->OnFirstAudioFrame(user_id_);
  Json::Value options(Json::objectValue);
  options["remote_id"] = user_id_;
  options["stream"] = stream_id_;
  options["duration"] = static_cast<Json::Int64>(duration);
  ReportAction("firstAudioPlay", options);
}

void MrlStream::OnSendFirstLocalVideoFrame(bool value) {
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", connection_id_: " << connection_id_
                      << ", send first video frame, type: " << config_->stream_type
                      << ", profile: " << (value ? 1 : 0);
  if (stream_observer_ && !Muted()) {
    stream_observer_->OnSendFirstLocalVideoFrame(config_->stream_type, value ? 1 : 0);
  }
}

void MrlStream::OnSendFirstLocalAudioFrame() {
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", connection_id_: " << connection_id_
                      << ", send first audio frame";
  if (!stream_observer_) {
    ZLOG(LS_ERROR) << "stream_observer_ is nullptr";
    return;
  }
  if (!Muted()) stream_observer_->OnSendFirstLocalAudioFrame();
}

void MrlStream::OnRecvSEIMsg(const std::string& message, int length) {
  if (!stream_observer_) {
    ZLOG(LS_ERROR) << "stream_observer_ is nullptr";
    return;
  }
  if (!Muted()) stream_observer_->OnRecvSEIMsg(user_id_, message, length);
}

// Takes the server's decision on this stream's video. Type 2 concerns a layer only: it leaves
// qoe_video_state_ alone and reaches neither observer call. For the other types a repeated
// decision ends at the comparison, so the same switch sent twice is told once.
void MrlStream::OnVideoSwitch(bool enabled, int type) {
  if (type != 2) {
    if (qoe_video_state_ == enabled) {
      STREAM_LOG(LS_INFO) << "qoe video switch state same, enable: " << (enabled ? 1 : 0);
      return;
    }
    qoe_video_state_ = enabled;
  }
  STREAM_LOG(LS_INFO) << "qoe video switch, stream: " << stream_id_
                      << ", enable: " << (enabled ? 1 : 0) << ", type: " << type;
  if (config_->is_local) {
    // A change the user made while the server held the video off is told
    // now, the disabling one included: the server has not heard of it.
    bool waiting = (pending_ & kPendingQoeVideo) != 0;
    // Example: the user has video on and the server switches it off, so video is told as off with
    // "changed" false. If the user then disables video, EnableVideo only sets kPendingQoeVideo.
    // When the server switches back on, video_enable is false but the change is waiting, so "off"
    // goes out with "changed" true. While muted the bit stays set for a later switch.
    if (type != 2 && (config_->video_enable || waiting) && stream_observer_ && !Muted()) {
      // Cleared before the call, because the observer may call back into the stream and must not
      // find the change still waiting.
      pending_ &= ~kPendingQoeVideo;
      stream_observer_->OnControlStream(user_id_, stream_id_, config_->stream_type,
                                        config_->audio_enable,
                                        config_->video_enable && qoe_video_state_,
                                        config_->video_profile, false, waiting, false, audio_seq_,
                                        video_seq_, profile_seq_);
    }
    Json::Value options(Json::objectValue);
    options["stream"] = stream_id_;
    options["type"] = type;
    std::string name = enabled ? "videoEnable" : "videoDisable";
    // Types 1 and 2 are reported as layer actions, always for layer 0; layer 1 is reported by
    // OnSimulcastSwitch. Type 1 has also switched the whole video above.
    if (type == 1 || type == 2) {
      name = enabled ? "videoLayerEnable" : "videoLayerDisable";
      options["layer"] = 0;
    }
    ReportAction(name, options);
  }
  // Told for local and remote streams alike, and after the control message, so an observer sees
  // the control first and the switch second.
  if (type != 2 && stream_observer_ && !Muted()) {
    stream_observer_->OnVideoSwitch(user_id_, qoe_video_state_, config_->is_local);
  }
}

// Only reports an action and changes no stream state. The layer argument works as a switch: 1
// gives "videoLayerEnable", 0 gives "videoLayerDisable", and both name layer 1 in the report.
// Other values are refused.
void MrlStream::OnSimulcastSwitch(int layer, int type) {
  STREAM_LOG(LS_INFO) << "qoe video switch, stream: " << stream_id_ << ", layer: " << layer
                      << ", type: " << type;
  if (!action_utils_) return;
  if (layer != 0 && layer != 1) {
    ZLOG(LS_WARNING) << "OnSimulcastSwitch error layer:" << layer;
    return;
  }
  Json::Value options(Json::objectValue);
  options["stream"] = stream_id_;
  options["type"] = type;
  options["layer"] = 1;
  ReportAction(layer == 1 ? "videoLayerEnable" : "videoLayerDisable", options);
}

void MrlStream::OnChangeStreamRole(const std::string& role) {
  if (config_->is_local) {
    ZLOG(LS_WARNING) << "local stream not support change role";
    return;
  }
  // Written straight to the config, not through SetStreamRole: the role came from the server, so
  // it must not be sent back as a "changeStreamRole".
  config_->stream_role = ParseStreamRole(role);
}

void MrlStream::OnDataChannelStateChanged(webrtc::DataChannelInterface::DataState state) {
  // A state the peer posted before the channel was replaced describes the
  // old one; the current channel's own state decides.
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel =
      webrtc_peer_ ? webrtc_peer_->data_channel() : nullptr;
  if (state == webrtc::DataChannelInterface::kOpen &&
      (!channel || channel->state() != webrtc::DataChannelInterface::kOpen)) {
    ZLOG(LS_INFO) << "stream data channel open of an earlier channel, id: " << stream_id_;
    return;
  }
  // Kept so that a repeated open can be told from the first one; only a change into kOpen sends
  // what is waiting.
  webrtc::DataChannelInterface::DataState old = dc_state_;
  dc_state_ = state;
  if (state == webrtc::DataChannelInterface::kClosed) {
    STREAM_LOG(LS_INFO) << "stream data channel closed, id: " << stream_id_;
    return;
  }
  if (state != webrtc::DataChannelInterface::kOpen) return;
  STREAM_LOG(LS_INFO) << "stream data channel opened, id: " << stream_id_;
  if (old == webrtc::DataChannelInterface::kOpen) return;
  // SetVideoInfos and SetStreamRole set these bits when the channel is not open yet. Each bit is
  // cleared before its message goes, so it is sent once. The message is built from the config at
  // this moment, so several changes made while waiting collapse into one with the latest values.
  if (pending_ & kPendingSetRate) {
    pending_ &= ~kPendingSetRate;
    SetRate();
  }
  if (pending_ & kPendingRole) {
    pending_ &= ~kPendingRole;
    ChangeStreamRole();
  }
}

// ---- statistics of the peer connection ----

void MrlStream::OnAudioLevel(double level) {
  if (!stats_report_manager_) {
    ZLOG(LS_INFO) << "stats_report_manager_ is nullptr";
    return;
  }
  // The level is scaled by 100 and truncated, not rounded: 0.5 becomes 50 and 0.129 becomes 12.
  stats_report_manager_->stats_bean()->SetUserVolume(user_id_, static_cast<int>(level * 100));
}

void MrlStream::OnSenderHistogramsUpdated(const std::string& text) {
  // Off the stream's thread the call posts itself to it, with the text copied into the task, and
  // then runs from the top again. This keeps the stream's members on one thread.
  if (!invoker_->IsCurrent()) {
    invoker_->AsyncInvoke(RTC_FROM_HERE, [this, text]() { OnSenderHistogramsUpdated(text); });
    return;
  }
  // Checked only after the hop, since the stream can be destroyed while the task is still queued.
  if (destroyed_ || !action_utils_) return;
  Json::Value options(Json::objectValue);
  options["stream"] = stream_id_;
  options["statistics"] = text;
  ReportAction("videoSendStatistics", options);
}

// Same hop and check as for the sender; the receiving side also names the remote user.
void MrlStream::OnReceiverHistogramsUpdated(const std::string& text) {
  if (!invoker_->IsCurrent()) {
    invoker_->AsyncInvoke(RTC_FROM_HERE, [this, text]() { OnReceiverHistogramsUpdated(text); });
    return;
  }
  if (destroyed_ || !action_utils_) return;
  Json::Value options(Json::objectValue);
  options["remote_id"] = user_id_;
  options["stream"] = stream_id_;
  options["statistics"] = text;
  ReportAction("videoReceiveStatistics", options);
}

// Same hop and check as for the histograms above.
void MrlStream::OnAdaptationChanged(const std::string& text) {
  if (!invoker_->IsCurrent()) {
    invoker_->AsyncInvoke(RTC_FROM_HERE, [this, text]() { OnAdaptationChanged(text); });
    return;
  }
  if (destroyed_ || !action_utils_) return;
  Json::Value options(Json::objectValue);
  options["stream"] = stream_id_;
  options["adaptation"] = text;
  ReportAction("videoAdaptationChanged", options);
}

// ---- status reports ----

void MrlStream::StartGetStatus(int interval_ms) {
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  if (!stats_report_manager_) {
    ZLOG(LS_INFO) << "stats_report_manager_ is nullptr";
    return;
  }
  // The stream registers itself as the source of its reports. stats_report_id_ is the key that
  // StopGetStatus uses to take it out again, so it must not change in between.
  stats_report_manager_->Register(rtc::scoped_refptr<MrlReportStatusStream>(this),
                                  stats_report_id_, interval_ms);
}

void MrlStream::StopGetStatus() {
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  if (!stats_report_manager_) {
    ZLOG(LS_INFO) << "stats_report_manager_ is nullptr";
    return;
  }
  stats_report_manager_->UnRegister(stats_report_id_);
}

void MrlStream::DispatchReportStatus(rtc::scoped_refptr<MrlStatsSnapshot> snapshot) {
  if (!invoker_->IsCurrent()) {
    invoker_->AsyncInvoke(RTC_FROM_HERE, [this, snapshot]() { DispatchReportStatus_t(snapshot); });
    return;
  }
  DispatchReportStatus_t(std::move(snapshot));
}

// Runs on the stream's thread. It first judges the path and may start a route probe, then hands
// the snapshot on with the stream's current info. An empty server address or a missing probe
// manager skips only the probe, not the statistics.
void MrlStream::DispatchReportStatus_t(rtc::scoped_refptr<MrlStatsSnapshot> snapshot) {
  if (!stats_report_manager_) {
    ZLOG(LS_INFO) << "stats_report_manager_ is nullptr";
    return;
  }
  if (destroyed_ || !snapshot) return;
  if (!media_server_ip_.empty() && mtr_manager_) {
    bool bad = false;
    // Only the first transport is looked at. An rtt above the limit decides at once; otherwise, or
    // with no transport in the snapshot, the loss decides. An rtt of 80 with a video loss of 25 is
    // still bad.
    if (!snapshot->transport.empty() && snapshot->transport.front().rtt > kBadRttMs) {
      bad = true;
    } else if (config_->is_local) {
      // A local stream sends, so its upload loss counts; a remote one is received, so the download
      // loss is used below. Audio or video alone is enough.
      bad = snapshot->packet_loss.audio_upload > kBadLossPercent ||
            snapshot->packet_loss.video_upload > kBadLossPercent;
    } else {
      bad = snapshot->packet_loss.audio_download > kBadLossPercent ||
            snapshot->packet_loss.video_download > kBadLossPercent;
    }
    if (bad) mtr_manager_->StartProbe(media_server_ip_, stream_id_, true);
  }
  stats_report_manager_->stats_bean()->OnStreamStats(BuildStreamInfo(), snapshot);
}

#undef STREAM_LOG

}  // namespace zelk
