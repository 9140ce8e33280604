#include "modules/rtp_rtcp/source/crs_fec_generator.h"

#include <cstring>
#include <utility>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "rtc_base/logging.h"

namespace webrtc {

// Until the controller sets parameters the rates are 0: no protection.
CRsfecGenerator::CRsfecGenerator(std::unique_ptr<CRsFecCodec> codec) : codec_(std::move(codec)) {}

CRsfecGenerator::~CRsfecGenerator() = default;

void CRsfecGenerator::SetProtectionParameters(const FecProtectionParams& delta_params,
                                              const FecProtectionParams& key_params) {
  MutexLock lock(&mutex_);
  pending_delta_params_ = delta_params;
  pending_key_params_ = key_params;
  params_pending_ = true;
}

bool CRsfecGenerator::IsKeyFramePacket(const RtpPacketToSend& packet) const {
  if (packet.is_key_frame())
    return true;
  FrameMarking marking;
  return packet.GetFrameMarking(&marking) && marking.layer_id == 0;
}

void CRsfecGenerator::AddPacketAndGenerateFec(const RtpPacketToSend& packet) {
  {
    MutexLock lock(&mutex_);
    if (params_pending_) {
      delta_params_ = pending_delta_params_;
      key_params_ = pending_key_params_;
      params_pending_ = false;
    }
  }
  if (IsKeyFramePacket(packet))
    key_frame_ = true;
  if (media_packets_.size() >= kMaxBufferedPackets) {
    Reset();
    return;
  }

  // A source unit has to fit one block of the codec; a longer packet goes
  // out as usual, only outside any block. It still ends its frame.
  const size_t unit_size = kCRsFecLengthPrefixSize + packet.size();
  if (unit_size <= kCRsFecBlockSize) {
    auto unit = std::make_unique<CRsFecPacket>();
    unit->seq_num = packet.SequenceNumber();
    unit->data = rtc::CopyOnWriteBuffer(unit_size);
    uint8_t* bytes = unit->data.MutableData();
    WriteBe16(bytes, static_cast<uint16_t>(packet.size()));
    memcpy(bytes + kCRsFecLengthPrefixSize, packet.data(), packet.size());
    media_packets_.push_back(std::move(unit));
  } else {
    RTC_LOG(LS_WARNING) << "Media packet " << packet.size()
                        << " bytes does not fit a CRsFEC block; sent unprotected.";
  }

  // Every audio packet is a whole frame: audio marks only the start of a
  // talkspurt, so waiting for a marker would leave speech unprotected.
  const bool frame_end =
      packet.Marker() || packet.packet_type() == RtpPacketMediaType::kAudio;
  if (frame_end)
    ++num_frames_;
  const FecProtectionParams& params = key_frame_ ? key_params_ : delta_params_;
  const size_t min_media_packets =
      params.min_media_packets > 0 ? static_cast<size_t>(params.min_media_packets) : 1;
  if (!frame_end || media_packets_.size() < min_media_packets || codec_ == nullptr)
    return;
  generated_fec_packets_.clear();
  codec_->EncodeFec(media_packets_, params.fec_rate, 0, false, params.fec_mask_type,
                    &generated_fec_packets_);
  if (generated_fec_packets_.empty())
    Reset();
}

void CRsfecGenerator::Reset() {
  media_packets_.clear();
  generated_fec_packets_.clear();
  num_frames_ = 0;
  key_frame_ = false;
}

}  // namespace webrtc
