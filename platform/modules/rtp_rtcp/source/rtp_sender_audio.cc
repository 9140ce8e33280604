/*
 * Turns each encoded audio frame into one RTP packet and passes it to the RTPSender for the pacer.
 * SendAudio decides marker and level under lock_, builds and queues the packet with the lock
 * released, then takes the lock again to count it. The pause state kept from one call to the next
 * places the marker, so frames must come in media order. The constructor also installs the rule
 * that decides which NACKed packets are sent again.
 */
#include "modules/rtp_rtcp/source/rtp_sender_audio.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "modules/rtp_rtcp/source/audio_level.h"
#include "rtc_base/logging.h"

namespace webrtc {

constexpr int RTPSenderAudio::kRequiredEarlierRequests;

RTPSenderAudio::RTPSenderAudio(RTPSender* rtp_sender) : rtp_sender_(rtp_sender) {
  // The lambda captures this, so the destructor has to clear the filter: the RTPSender lives on
  // and would otherwise call into a destroyed object.
  rtp_sender_->SetRetransmissionFilter(
      [this](const RtpPacketToSend&, const RtpPacketHistory::PacketState&, int times_requested) {
        return Filter(times_requested);
      });
}

RTPSenderAudio::~RTPSenderAudio() { rtp_sender_->SetRetransmissionFilter(nullptr); }

bool RTPSenderAudio::Filter(int times_requested) const {
  // times_requested includes the current request, which is taken off here. With two earlier
  // requests required, counts 1 and 2 give 0 and 1 and are refused; count 3 gives 2 and passes.
  const int earlier = times_requested > 0 ? times_requested - 1 : 0;
  return earlier >= kRequiredEarlierRequests;
}

void RTPSenderAudio::RegisterComfortNoisePayloadType(int payload_type) {
  MutexLock lock(&lock_);
  // -1 marks a free slot and slots fill from the front, so the first negative entry also ends the
  // search for a duplicate. Once all four are taken, a new type is ignored.
  for (int& pt : comfort_noise_payload_types_) {
    if (pt == payload_type) return;
    if (pt < 0) {
      pt = payload_type;
      return;
    }
  }
}

void RTPSenderAudio::SetAudioLevel(uint8_t level_dbov) {
  MutexLock lock(&lock_);
  audio_level_dbov_ = level_dbov > 127 ? 127 : level_dbov;
}

void RTPSenderAudio::SetFirstPacketObserver(std::function<void()> observer) {
  MutexLock lock(&lock_);
  first_packet_observer_ = std::move(observer);
}

uint32_t RTPSenderAudio::packets_sent() const {
  MutexLock lock(&lock_);
  return packets_sent_;
}

uint32_t RTPSenderAudio::talkspurts() const {
  MutexLock lock(&lock_);
  return talkspurts_;
}

bool RTPSenderAudio::SendAudio(AudioFrameType frame_type, int payload_type,
                               uint32_t rtp_timestamp, const uint8_t* payload,
                               size_t payload_size, int64_t capture_time_ms,
                               bool send_even_if_empty) {
  if (payload_type < 0 || payload_type > 127) return false;
  if (payload_size > 0 && payload == nullptr) return false;

  std::unique_ptr<RtpPacketToSend> packet = rtp_sender_->AllocatePacket();
  bool marker;
  uint8_t level;
  {
    MutexLock lock(&lock_);
    bool is_cn = frame_type == AudioFrameType::kAudioFrameCN;
    // The payload type alone is enough to make a packet comfort noise, even when the frame type
    // says speech.
    for (int pt : comfort_noise_payload_types_) is_cn |= pt == payload_type;
    if (frame_type == AudioFrameType::kEmptyFrame || (payload_size == 0 && !send_even_if_empty)) {
      // Nothing goes out, but the pause counts: the next speech packet
      // opens a talkspurt.
      last_was_pause_ = true;
      return true;
    }
    // A talkspurt starts with the first speech packet after silence; a CN
    // packet is never its start.
    marker = !is_cn && last_was_pause_;
    level = audio_level_dbov_;
    last_was_pause_ = is_cn;
    last_payload_type_ = payload_type;
  }

  packet->SetPayloadType(static_cast<uint8_t>(payload_type));
  packet->SetMarker(marker);
  packet->SetTimestamp(rtp_sender_->RtpTimestamp(rtp_timestamp));
  packet->set_capture_time_ms(capture_time_ms);
  packet->set_packet_type(RtpPacketMediaType::kAudio);
  packet->set_allow_retransmission(true);
  packet->set_fec_protect_packet(rtp_sender_->fec_generator() != nullptr);
  if (packet->IsRegistered<AudioLevel>()) {
    AudioLevelValue value;
    value.voice_activity = frame_type == AudioFrameType::kAudioFrameSpeech;
    value.level = level;
    packet->SetExtension<AudioLevel>(value);
  }
  if (packet->headers_size() + payload_size > rtp_sender_->MaxPacketSize()) {
    RTC_LOG(LS_WARNING) << "Audio payload of " << payload_size << " bytes does not fit a packet";
    return false;
  }
  uint8_t* out = packet->AllocatePayload(payload_size);
  if (out == nullptr && payload_size > 0) return false;
  if (payload_size > 0) std::memcpy(out, payload, payload_size);

  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  packets.push_back(std::move(packet));
  if (!rtp_sender_->SendToPacer(std::move(packets))) return false;

  std::function<void()> notify;
  {
    MutexLock lock(&lock_);
    ++packets_sent_;
    if (marker) ++talkspurts_;
    // The flag is set with or without an observer, so one registered after the first packet is
    // never called.
    if (!first_packet_sent_) {
      first_packet_sent_ = true;
      notify = first_packet_observer_;
    }
  }
  // Runs on a copy after lock_ is released, so the observer can call back into this object, for
  // example packets_sent(), without a deadlock.
  if (notify) notify();
  return true;
}

}  // namespace webrtc
