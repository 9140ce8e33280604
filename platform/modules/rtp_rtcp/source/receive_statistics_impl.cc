#include "modules/rtp_rtcp/source/receive_statistics_impl.h"

#include <algorithm>

#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

// Bitrate window, and bytes per ms to bits per second.
constexpr int64_t kBitrateWindowMs = 1000;
constexpr float kBitsPerByteMs = 8000.0f;

}  // namespace

StreamStatisticianImpl::StreamStatisticianImpl(uint32_t ssrc)
    : ssrc_(ssrc), bitrate_(kBitrateWindowMs, kBitsPerByteMs) {}

bool StreamStatisticianImpl::SeenAndMark(uint32_t extended_seq) {
  size_t bit = extended_seq % kHistory;
  if (seen_[bit])
    return true;
  seen_[bit] = true;
  return false;
}

void StreamStatisticianImpl::OnPacket(uint16_t seq, uint32_t rtp_timestamp, size_t size,
                                      int64_t arrival_ms, int clock_rate_hz,
                                      bool is_retransmission) {
  uint32_t extended = seq;
  if (!started_) {
    started_ = true;
    base_seq_ = seq;
    max_seq_ = seq;
  } else {
    // Within half the sequence space of the highest, forwards or backwards;
    // unsigned arithmetic carries the wrap into the cycle count.
    int16_t delta = static_cast<int16_t>(seq - static_cast<uint16_t>(max_seq_));
    extended = max_seq_ + static_cast<uint32_t>(static_cast<int32_t>(delta));
    bool far = delta > kMaxDropout || -static_cast<int32_t>(delta) >= kHistory;
    if (far) {
      // A lone packet far off is ignored; two in a row mean the sender
      // restarted its sequence (RFC 3550 A.1), and counting goes on from it.
      if (!bad_seq_ || seq != *bad_seq_) {
        bad_seq_ = static_cast<uint16_t>(seq + 1);
        return;
      }
      Restart(seq);
      extended = max_seq_;
    } else if (delta > 0) {
      // Forget what was seen a whole history ago in the slots we now reuse.
      uint32_t clear = std::min<uint32_t>(static_cast<uint32_t>(delta), kHistory);
      for (uint32_t i = 0; i < clear; ++i)
        seen_[(extended - i) % kHistory] = false;
      max_seq_ = extended;
    } else if (static_cast<int32_t>(extended - base_seq_) < 0) {
      // Overtaken by what we took for the first packet: the stream began
      // earlier.
      base_seq_ = extended;
    }
  }
  if (SeenAndMark(extended)) {
    ++stats_.duplicate_packets;
    return;
  }
  ++stats_.packets_received;
  stats_.bytes_received += static_cast<int64_t>(size);
  stats_.last_packet_received_time_ms = arrival_ms;
  if (is_retransmission)
    ++stats_.retransmitted_packets;
  bitrate_.Update(static_cast<int64_t>(size), arrival_ms);

  // A retransmission carries an old timestamp and late arrival by design;
  // it says nothing about the path's jitter.
  if (!is_retransmission && clock_rate_hz > 0) {
    int64_t arrival_rtp = arrival_ms * clock_rate_hz / 1000;
    if (have_transit_) {
      int64_t d = (arrival_rtp - last_arrival_rtp_) -
                  static_cast<int32_t>(rtp_timestamp - last_rtp_timestamp_);
      if (d < 0)
        d = -d;
      jitter_q4_ += d - ((jitter_q4_ + 8) >> 4);
    }
    have_transit_ = true;
    last_arrival_rtp_ = arrival_rtp;
    last_rtp_timestamp_ = rtp_timestamp;
  }
}

void StreamStatisticianImpl::Restart(uint16_t seq) {
  expected_before_restart_ += static_cast<int64_t>(max_seq_ - base_seq_) + 1;
  // Keep the extended number rising, so reports stay monotonic.
  uint32_t extended = (max_seq_ & 0xFFFF0000u) | seq;
  if (extended <= max_seq_)
    extended += 0x10000u;
  base_seq_ = extended;
  max_seq_ = extended;
  seen_.reset();
  bad_seq_.reset();
  // New timestamps too, most likely; a transit across them is no jitter.
  have_transit_ = false;
}

int64_t StreamStatisticianImpl::Expected() const {
  if (!started_)
    return 0;
  return expected_before_restart_ + static_cast<int64_t>(max_seq_ - base_seq_) + 1;
}

RtpReceiveStats StreamStatisticianImpl::GetStats() const {
  RtpReceiveStats stats = stats_;
  int64_t expected = Expected();
  stats.cumulative_lost = std::max<int64_t>(0, expected - stats_.packets_received);
  stats.extended_highest_sequence_number = max_seq_;
  stats.jitter = static_cast<uint32_t>(jitter_q4_ >> 4);
  return stats;
}

std::optional<int64_t> StreamStatisticianImpl::BitrateBps() const {
  return bitrate_.Rate(rtc::TimeMillis());
}

rtcp::ReportBlock StreamStatisticianImpl::MakeReportBlock() {
  RtpReceiveStats stats = GetStats();
  int64_t expected = Expected();
  int64_t expected_interval = expected - expected_prior_;
  int64_t received_interval = stats_.packets_received - received_prior_;
  int64_t lost_interval = expected_interval - received_interval;
  expected_prior_ = expected;
  received_prior_ = stats_.packets_received;

  rtcp::ReportBlock block;
  block.SetMediaSsrc(ssrc_);
  uint8_t fraction = 0;
  if (expected_interval > 0 && lost_interval > 0)
    fraction = static_cast<uint8_t>(std::min<int64_t>(255, (lost_interval << 8) / expected_interval));
  block.SetFractionLost(fraction);
  last_report_loss_percent_ =
      expected_interval > 0 && lost_interval > 0
          ? static_cast<int>(std::min<int64_t>(100, lost_interval * 100 / expected_interval))
          : 0;
  // The field is 24 bits; a larger count stays at its ceiling.
  block.SetCumulativeLost(static_cast<int32_t>(
      std::min<int64_t>(stats.cumulative_lost, rtcp::ReportBlock::kMaxCumulativeLost)));
  block.SetExtHighestSeqNum(max_seq_);
  block.SetJitter(stats.jitter);
  return block;
}

std::unique_ptr<ReceiveStatistics> ReceiveStatistics::Create() {
  return std::make_unique<ReceiveStatisticsImpl>();
}

void ReceiveStatisticsImpl::OnRtpPacket(const RtpPacketReceived& packet, int clock_rate_hz,
                                        bool is_retransmission) {
  auto& stream = streams_[packet.Ssrc()];
  if (!stream)
    stream = std::make_unique<StreamStatisticianImpl>(packet.Ssrc());
  int64_t arrival_ms = packet.arrival_time_ms() != 0 ? packet.arrival_time_ms() : rtc::TimeMillis();
  stream->OnPacket(packet.SequenceNumber(), packet.Timestamp(), packet.size(), arrival_ms,
                   clock_rate_hz, is_retransmission);
}

const StreamStatistician* ReceiveStatisticsImpl::GetStatistician(uint32_t ssrc) const {
  auto it = streams_.find(ssrc);
  return it == streams_.end() ? nullptr : it->second.get();
}

std::vector<rtcp::ReportBlock> ReceiveStatisticsImpl::RtcpReportBlocks(size_t max_blocks) {
  std::vector<rtcp::ReportBlock> blocks;
  if (streams_.empty() || max_blocks == 0)
    return blocks;
  // Start after the stream reported last, so that more streams than fit in
  // one report all get their turn.
  auto it = streams_.upper_bound(last_reported_ssrc_);
  for (size_t i = 0; i < streams_.size() && blocks.size() < max_blocks; ++i) {
    if (it == streams_.end())
      it = streams_.begin();
    blocks.push_back(it->second->MakeReportBlock());
    last_reported_ssrc_ = it->first;
    ++it;
  }
  return blocks;
}

}  // namespace webrtc
