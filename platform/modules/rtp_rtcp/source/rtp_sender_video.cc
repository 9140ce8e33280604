#include "modules/rtp_rtcp/source/rtp_sender_video.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modules/rtp_rtcp/source/rtp_packetizer_h264.h"
#include "modules/rtp_rtcp/source/rtp_packetizer_vp8.h"
#include "modules/rtp_rtcp/source/video_content_type_extension.h"
#include "modules/rtp_rtcp/source/video_orientation.h"
#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

// An RTX packet adds the original sequence number in front of the payload.
constexpr int kRtxHeaderSize = 2;
// Earlier requests needed by a packet whose layer is unknown.
constexpr int kRequiredWithoutFrameMarking = 4;
constexpr int kNever = -1;

// Required earlier requests by temporal id, for 3 and 4 temporal layers.
constexpr int kThreeLayerRule[] = {0, 3, 5};
constexpr int kFourLayerRule[] = {0, 0, 3, 5};

std::unique_ptr<RtpPacketizer> MakePacketizer(VideoCodecType codec, const uint8_t* payload,
                                              size_t size,
                                              const RtpPacketizer::PayloadSizeLimits& limits,
                                              const RTPVideoHeader& header) {
  switch (codec) {
    case kVideoCodecH264:
      return std::make_unique<RtpPacketizerH264>(payload, size, limits,
                                                 header.h264_packetization_mode);
    case kVideoCodecVP8:
      return std::make_unique<RtpPacketizerVp8>(payload, size, limits, header.vp8);
    default:
      return nullptr;
  }
}

}  // namespace

int RTPSenderVideo::RequiredEarlierRequests(bool has_frame_marking, uint8_t temporal_id,
                                            int temporal_layers) {
  if (!has_frame_marking)
    return kRequiredWithoutFrameMarking;
  const int* rule = temporal_layers >= 4 ? kFourLayerRule : kThreeLayerRule;
  const size_t size = temporal_layers >= 4 ? std::size(kFourLayerRule) : std::size(kThreeLayerRule);
  return temporal_id < size ? rule[temporal_id] : kNever;
}

int RTPSenderVideo::TemporalLayersFromTrial() {
  const std::string value = field_trial::FindSvcFullName("Zelk-VideoSVCMode");
  if (value.find("mode") == std::string::npos)
    return 3;
  const size_t colon = value.rfind(':');
  const std::string mode = colon == std::string::npos ? value : value.substr(colon + 1);
  return mode.find("L1T4") != std::string::npos ? 4 : 3;
}

RTPSenderVideo::RTPSenderVideo(const Config& config)
    : rtp_sender_(config.rtp_sender),
      fec_protect_(config.fec_protect),
      temporal_layers_(config.temporal_layers ? *config.temporal_layers
                                              : TemporalLayersFromTrial()) {
  // The layer rule counts the NACKs that asked for a packet, not the
  // retransmissions sent: a packet resent only after N sends could never
  // be resent at all.
  rtp_sender_->SetRetransmissionFilter(
      [this](const RtpPacketToSend& original, const RtpPacketHistory::PacketState&,
             int times_requested) { return Filter(original, times_requested); });
}

RTPSenderVideo::~RTPSenderVideo() { rtp_sender_->SetRetransmissionFilter(nullptr); }

bool RTPSenderVideo::Filter(const RtpPacketToSend& original, int times_requested) const {
  // Without frame marking negotiated a stream carries no layers at all:
  // every packet is base layer, and a peer that asks once must be served.
  if (!original.IsRegistered<FrameMarkingExtension>())
    return true;
  FrameMarking marking;
  const bool has_marking = original.GetFrameMarking(&marking);
  const int required =
      RequiredEarlierRequests(has_marking, has_marking ? marking.temporal_id : 0, temporal_layers_);
  if (required == kNever)
    return false;
  const int earlier = std::max(times_requested - 1, 0);
  return earlier >= required;
}

void RTPSenderVideo::SetFirstFrameObserver(std::function<void()> observer) {
  MutexLock lock(&lock_);
  first_frame_observer_ = std::move(observer);
}

uint32_t RTPSenderVideo::frames_sent() const {
  MutexLock lock(&lock_);
  return frames_sent_;
}

uint32_t RTPSenderVideo::packets_sent() const {
  MutexLock lock(&lock_);
  return packets_sent_;
}

bool RTPSenderVideo::SendVideo(int payload_type, VideoCodecType codec, uint32_t rtp_timestamp,
                               int64_t capture_time_ms, const uint8_t* payload, size_t size,
                               const RTPVideoHeader& header) {
  if (payload == nullptr || size == 0 || payload_type < 0 || payload_type > 127)
    return false;
  const bool key = header.frame_type == VideoFrameType::kVideoFrameKey;
  const uint32_t timestamp = rtp_sender_->RtpTimestamp(rtp_timestamp);

  bool send_rotation;
  {
    MutexLock lock(&lock_);
    // The orientation goes with key frames and whenever it changes, so a
    // receiver joining late or losing a frame still learns it.
    send_rotation = key || !last_rotation_ || *last_rotation_ != header.rotation;
    last_rotation_ = header.rotation;
  }

  auto make_packet = [&](bool first, bool last) {
    std::unique_ptr<RtpPacketToSend> packet = rtp_sender_->AllocatePacket();
    packet->SetPayloadType(static_cast<uint8_t>(payload_type));
    packet->SetTimestamp(timestamp);
    packet->set_capture_time_ms(capture_time_ms);
    packet->set_packet_type(RtpPacketMediaType::kVideo);
    packet->set_allow_retransmission(true);
    packet->set_is_key_frame(key);
    packet->set_fec_protect_packet(fec_protect_);
    if (header.frame_marking) {
      FrameMarking marking = *header.frame_marking;
      marking.start_of_frame = first;
      marking.end_of_frame = last;
      marking.independent_frame = key;
      packet->SetExtension<FrameMarkingExtension>(marking);
    }
    if (first && header.playout_delay)
      packet->SetExtension<PlayoutDelayLimits>(*header.playout_delay);
    if (last) {
      if (send_rotation)
        packet->SetExtension<VideoOrientation>(header.rotation);
      packet->SetExtension<VideoContentTypeExtension>(header.content_type);
      if (header.video_timing.flags != 0xff)
        packet->SetExtension<VideoTimingExtension>(header.video_timing);
    }
    return packet;
  };

  // Room for the payload: what the largest header leaves, minus what a
  // FEC packet or an RTX wrapping adds.
  const std::unique_ptr<RtpPacketToSend> middle = make_packet(false, false);
  const std::unique_ptr<RtpPacketToSend> first = make_packet(true, false);
  const std::unique_ptr<RtpPacketToSend> last = make_packet(false, true);
  const std::unique_ptr<RtpPacketToSend> single = make_packet(true, true);
  size_t overhead = kRtxHeaderSize;
  if (fec_protect_ && rtp_sender_->fec_generator())
    overhead += rtp_sender_->fec_generator()->MaxPacketOverhead();
  const size_t max_packet = rtp_sender_->MaxPacketSize();
  if (max_packet <= middle->headers_size() + overhead + 1)
    return false;
  RtpPacketizer::PayloadSizeLimits limits;
  limits.max_payload_len = static_cast<int>(max_packet - middle->headers_size() - overhead);
  auto reduction = [&](const RtpPacketToSend& p) {
    return static_cast<int>(p.headers_size() - std::min(p.headers_size(), middle->headers_size()));
  };
  limits.first_packet_reduction_len = reduction(*first);
  limits.last_packet_reduction_len = reduction(*last);
  limits.single_packet_reduction_len = reduction(*single);

  std::unique_ptr<RtpPacketizer> packetizer = MakePacketizer(codec, payload, size, limits, header);
  if (packetizer == nullptr) {
    RTC_LOG(LS_WARNING) << "No packetiser for video codec " << static_cast<int>(codec);
    return false;
  }
  const size_t num_packets = packetizer->NumPackets();
  if (num_packets == 0) {
    RTC_LOG(LS_WARNING) << "Frame of " << size << " bytes could not be packetised";
    return false;
  }

  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  packets.reserve(num_packets);
  RtpPacketizer::Packet out;
  for (size_t i = 0; i < num_packets && packetizer->NextPacket(&out); ++i) {
    const bool is_first = i == 0;
    const bool is_last = i + 1 == num_packets;
    std::unique_ptr<RtpPacketToSend> packet = make_packet(is_first, is_last);
    uint8_t* dest = packet->AllocatePayload(out.payload.size());
    if (dest == nullptr) {
      RTC_LOG(LS_WARNING) << "Video payload of " << out.payload.size()
                          << " bytes does not fit the packet";
      return false;
    }
    std::memcpy(dest, out.payload.data(), out.payload.size());
    packet->SetMarker(is_last);
    packets.push_back(std::move(packet));
  }
  if (packets.size() != num_packets)
    return false;

  const size_t count = packets.size();
  if (!rtp_sender_->SendToPacer(std::move(packets)))
    return false;

  std::function<void()> observer;
  {
    MutexLock lock(&lock_);
    ++frames_sent_;
    packets_sent_ += static_cast<uint32_t>(count);
    if (!first_frame_sent_) {
      first_frame_sent_ = true;
      observer = first_frame_observer_;
    }
  }
  if (observer)
    observer();
  return true;
}

}  // namespace webrtc
