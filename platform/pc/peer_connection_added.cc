// The engine's added operations of the peer connection: each runs on the
// worker thread, keeps its value for streams made later and reaches the
// live streams through the media target.
#include <algorithm>
#include <utility>

#include "pc/peer_connection.h"
#include "rtc_base/logging.h"

namespace webrtc {

template <class R, class F>
R PeerConnection::OnWorker(F&& f) {
  if (worker_thread_->IsCurrent()) return f();
  return worker_thread_->Invoke<R>(RTC_FROM_HERE, std::forward<F>(f));
}

void PeerConnection::SetAddedTarget(PeerConnectionAddedTarget* target) {
  OnWorker<void>([&] { added_target_ = target; });
}

void PeerConnection::AddAudioPlayerSource(AudioMixer::Source* source) {
  OnWorker<void>([&] {
    if (!source) return;
    auto& list = added_settings_.audio_player_sources;
    if (std::find(list.begin(), list.end(), source) == list.end()) list.push_back(source);
    if (added_target_) added_target_->AddAudioPlayerSource(source);
  });
}

void PeerConnection::RemoveAudioPlayerSource(AudioMixer::Source* source) {
  OnWorker<void>([&] {
    auto& list = added_settings_.audio_player_sources;
    list.erase(std::remove(list.begin(), list.end(), source), list.end());
    if (added_target_) added_target_->RemoveAudioPlayerSource(source);
  });
}

bool PeerConnection::SendSEIMsg(const char* msg, int repeat_count) {
  // Nothing is sent for an empty text or a count the streams refuse; true
  // only when a video stream actually took the text.
  if (!msg || !*msg || repeat_count < 1 || repeat_count > kMaxSeiRepeatCount) return false;
  return OnWorker<bool>([&] {
    if (!added_target_) return false;
    return added_target_->SendSEIMsg(msg, repeat_count);
  });
}

void PeerConnection::SetVideoEncoderMirror(int mirror) {
  OnWorker<void>([&] {
    added_settings_.video_encoder_mirror = mirror;
    if (added_target_) added_target_->SetVideoEncoderMirror(mirror);
  });
}

void PeerConnection::SetVideoEncoderRotation(int rotation) {
  OnWorker<void>([&] {
    added_settings_.video_encoder_rotation = rotation;
    if (added_target_) added_target_->SetVideoEncoderRotation(rotation);
  });
}

void PeerConnection::SetSeiObserver(SeiObserver* observer) {
  OnWorker<void>([&] {
    added_settings_.sei_observer = observer;
    if (added_target_) added_target_->SetSeiObserver(observer);
  });
}

void PeerConnection::SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) {
  OnWorker<void>([&] {
    added_settings_.first_media_frame_observer = observer;
    if (added_target_) added_target_->SetFirstMediaFrameObserver(observer);
  });
}

void PeerConnection::RequestKeyframe() {
  OnWorker<void>([&] {
    ++added_settings_.keyframe_requests;
    if (added_target_) added_target_->RequestKeyframe();
  });
}

void PeerConnection::SetStatisticsObserver(StreamStatisticsObserver* observer) {
  OnWorker<void>([&] {
    added_settings_.statistics_observer = observer;
    if (added_target_) added_target_->SetStatisticsObserver(observer);
  });
}

void PeerConnection::UpdateRemoteExpectBitrate(int bitrate) {
  OnWorker<void>([&] {
    added_settings_.remote_expect_bitrate = bitrate;
    if (added_target_) added_target_->UpdateRemoteExpectBitrate(bitrate);
  });
}

void PeerConnection::UpdatePublisherQos(int rtt, int loss) {
  OnWorker<void>([&] {
    added_settings_.publisher_rtt = rtt;
    added_settings_.publisher_loss = loss;
    if (added_target_) added_target_->UpdatePublisherQos(rtt, loss);
  });
}

void PeerConnection::EnableVideoEncoder(bool enable, int value) {
  OnWorker<void>([&] {
    added_settings_.video_encoder_enabled = enable;
    added_settings_.video_encoder_value = value;
    if (added_target_) added_target_->EnableVideoEncoder(enable, value);
  });
}

void PeerConnection::SetStreamRole(bool role) {
  OnWorker<void>([&] {
    added_settings_.stream_role = role;
    if (added_target_) added_target_->SetStreamRole(role);
  });
}

void PeerConnection::SetUserEnableSvc(bool enable) {
  OnWorker<void>([&] {
    added_settings_.user_enable_svc = enable;
    if (added_target_) added_target_->SetUserEnableSvc(enable);
  });
}

void PeerConnection::SetCustomEncodedDataDependencies(CustomEncodedDataDependencies dependencies) {
  OnWorker<void>([&] {
    added_settings_.custom_encoded_data = dependencies;
    if (added_target_) added_target_->SetCustomEncodedDataDependencies(dependencies);
  });
}

}  // namespace webrtc
