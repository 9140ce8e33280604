#include "modules/rtp_rtcp/source/crs_fec_receiver.h"

#include <algorithm>
#include <cstring>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtp_packet.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr int64_t kStatsLogIntervalMs = 10000;
// FEC payloads up to this size cannot hold a header, a mask and data.
constexpr size_t kMaxTruncatedFecPayload = 20;
constexpr size_t kMaxSourceUnitPayload = 0xFFFF;

bool IsDroppedFecResult(CRsFecCodec::InsertResult result) {
  switch (result) {
    case CRsFecCodec::InsertResult::kMediaInserted:
    case CRsFecCodec::InsertResult::kMediaDuplicate:
    case CRsFecCodec::InsertResult::kFecAdded:
    case CRsFecCodec::InsertResult::kFecNothingMissing:
      return false;
    default:
      return true;
  }
}

}  // namespace

CRsfecReceiver::CRsfecReceiver(uint32_t fec_ssrc, uint32_t protected_media_ssrc,
                               RecoveredPacketReceiver* recovered_packet_receiver)
    : fec_ssrc_(fec_ssrc),
      protected_media_ssrc_(protected_media_ssrc),
      recovered_packet_receiver_(recovered_packet_receiver),
      codec_(CRsFecCodec::Create(fec_ssrc, protected_media_ssrc, /*is_sender=*/false)) {
  recent_fec_.fill(0);
}

CRsfecReceiver::~CRsfecReceiver() = default;

bool CRsfecReceiver::IsRepeatedFec(uint16_t seq_num) {
  const size_t count = std::min(recent_fec_count_, kRecentFecPackets);
  if (std::find(recent_fec_.begin(), recent_fec_.begin() + count, seq_num) !=
      recent_fec_.begin() + count) {
    return true;
  }
  recent_fec_[recent_fec_next_] = seq_num;
  recent_fec_next_ = (recent_fec_next_ + 1) % kRecentFecPackets;
  ++recent_fec_count_;
  return false;
}

bool CRsfecReceiver::OnRtpPacket(const RtpPacketReceived& packet) {
  // What we rebuilt comes back through the packet input: the codec holds it.
  if (packet.recovered())
    return false;
  CRsFecCodec::ReceivedPacket received;
  received.ssrc = packet.Ssrc();
  received.seq_num = packet.SequenceNumber();
  if (packet.Ssrc() == fec_ssrc_) {
    if (packet.payload_size() <= kMaxTruncatedFecPayload) {
      RTC_LOG(LS_WARNING) << "Truncated CRsfec packet, discarding.";
      ++counter_.num_dropped_packets;
      return false;
    }
    // A repeat would spoil its block; it is dropped before anything counts it.
    if (IsRepeatedFec(received.seq_num)) {
      ++counter_.num_dropped_packets;
      return false;
    }
    received.is_fec = true;
    received.data = rtc::CopyOnWriteBuffer(packet.payload(), packet.payload_size());
  } else if (packet.Ssrc() == protected_media_ssrc_) {
    if (packet.size() > kMaxSourceUnitPayload) {
      ++counter_.num_dropped_packets;
      return false;
    }
    received.data = rtc::CopyOnWriteBuffer(kCRsFecLengthPrefixSize + packet.size());
    uint8_t* unit = received.data.MutableData();
    WriteBe16(unit, static_cast<uint16_t>(packet.size()));
    memcpy(unit + kCRsFecLengthPrefixSize, packet.data(), packet.size());
  } else {
    return false;
  }
  if (counter_.first_packet_time_ms < 0)
    counter_.first_packet_time_ms = rtc::TimeMillis();
  ++counter_.num_packets;
  if (received.is_fec)
    ++counter_.num_fec_packets;
  if (codec_ == nullptr)
    return true;

  last_insert_result_ = codec_->DecodeFec(received, &recovered_packets_);
  if (IsDroppedFecResult(last_insert_result_))
    ++counter_.num_dropped_packets;
  DeliverRecovered();
  return true;
}

bool CRsfecReceiver::IsValidRebuiltUnit(const CRsFecCodec::RecoveredPacket& packet) const {
  const size_t size = packet.data.size();
  if (size < kCRsFecMinSourceUnitSize || size > kCRsFecBlockSize)
    return false;
  const uint8_t* unit = packet.data.cdata();
  if (ReadBe16(unit) != size - kCRsFecLengthPrefixSize)
    return false;
  RtpPacket rtp;
  if (!rtp.Parse(unit + kCRsFecLengthPrefixSize, size - kCRsFecLengthPrefixSize))
    return false;
  return rtp.Ssrc() == protected_media_ssrc_ && rtp.SequenceNumber() == packet.seq_num;
}

void CRsfecReceiver::DeliverRecovered() {
  bool delivered = false;
  for (auto& entry : recovered_packets_) {
    if (entry->returned)
      continue;
    entry->returned = true;
    // The codec checks what it rebuilds; this is the last gate before the
    // bytes become a packet of the call's input.
    if (!IsValidRebuiltUnit(*entry)) {
      RTC_LOG(LS_WARNING) << "Dropping CRsfec rebuilt packet " << entry->seq_num
                          << " that is not an RTP packet of SSRC " << protected_media_ssrc_;
      ++counter_.num_dropped_packets;
      continue;
    }
    ++counter_.num_recovered_packets;
    recovered_packet_receiver_->OnRecoveredPacket(
        entry->data.cdata() + kCRsFecLengthPrefixSize,
        entry->data.size() - kCRsFecLengthPrefixSize);
    delivered = true;
  }
  if (delivered)
    MaybeLogStats();
}

void CRsfecReceiver::MaybeLogStats() {
  const int64_t now_ms = rtc::TimeMillis();
  if (last_stats_log_ms_ >= 0 && now_ms - last_stats_log_ms_ <= kStatsLogIntervalMs)
    return;
  last_stats_log_ms_ = now_ms;
  RTC_LOG(LS_INFO) << " Fecstats: receiver num_packets=" << counter_.num_packets
                   << " num_fec_packets=" << counter_.num_fec_packets
                   << " num_recovered_packets=" << counter_.num_recovered_packets
                   << " fec SSRC:" << fec_ssrc_;
  if (counter_.num_packets != 0) {
    RTC_LOG(LS_INFO) << "Fecstats: receiver ReceivedFecPacketsInPercent:"
                     << counter_.num_fec_packets * 100 / counter_.num_packets
                     << " fec SSRC:" << fec_ssrc_;
  }
  if (counter_.num_fec_packets != 0) {
    RTC_LOG(LS_INFO) << "Fecstats: receiver RecoveredMediaPacketsInPercentOfFec:"
                     << counter_.num_recovered_packets * 100 / counter_.num_fec_packets
                     << " fec SSRC:" << fec_ssrc_;
  }
}

}  // namespace webrtc
