#include "modules/rtp_rtcp/source/rtcp_sender.h"

#include <memory>
#include <utility>

#include "modules/rtp_rtcp/source/ntp_time.h"
#include "modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "modules/rtp_rtcp/source/rtcp_packet/fir.h"
#include "modules/rtp_rtcp/source/rtcp_packet/nack.h"
#include "modules/rtp_rtcp/source/rtcp_packet/pli.h"
#include "modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"
#include "modules/rtp_rtcp/source/rtcp_packet/remb.h"
#include "modules/rtp_rtcp/source/rtcp_packet/sdes.h"
#include "modules/rtp_rtcp/source/rtcp_packet/sender_report.h"
#include "modules/rtp_rtcp/source/rtcp_receiver.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

// RFC 3550 6.2 suggests 5 s; video reports more often for quicker loss
// and RTT feedback.
constexpr int kDefaultAudioIntervalMs = 5000;
constexpr int kDefaultVideoIntervalMs = 1000;
// Report blocks in one SR or RR (the 5-bit count).
constexpr size_t kMaxReportBlocks = 31;

}  // namespace

RtcpSender::RtcpSender(Config config)
    : config_(std::move(config)),
      interval_ms_(config_.report_interval_ms > 0
                       ? config_.report_interval_ms
                       : (config_.audio ? kDefaultAudioIntervalMs : kDefaultVideoIntervalMs)),
      random_(config_.ssrc == 0 ? 1u : config_.ssrc),
      // The first report waits half an interval (RFC 3550 6.2: the initial
      // interval is halved), so a new stream is reported soon.
      next_report_ms_(rtc::TimeMillis() + interval_ms_ / 2) {}

void RtcpSender::OnSentRtpPacket(uint32_t rtp_timestamp, int64_t capture_time_ms,
                                 size_t payload_bytes) {
  ++packet_count_;
  octet_count_ += static_cast<uint32_t>(payload_bytes);
  last_rtp_timestamp_ = rtp_timestamp;
  last_capture_time_ms_ = capture_time_ms;
}

void RtcpSender::SetRemb(uint64_t bitrate_bps, std::vector<uint32_t> ssrcs) {
  remb_ = Remb{bitrate_bps, std::move(ssrcs)};
  SendCompound(Feedback());
}

bool RtcpSender::Process() {
  if (rtc::TimeMillis() < next_report_ms_)
    return false;
  SendReport();
  return true;
}

void RtcpSender::SendReport() {
  SendCompound(Feedback());
}

void RtcpSender::SendNack(uint32_t media_ssrc, const std::vector<uint16_t>& seqs) {
  Feedback feedback;
  feedback.media_ssrc = media_ssrc;
  feedback.nack = seqs;
  SendCompound(feedback);
}

void RtcpSender::SendPli(uint32_t media_ssrc) {
  Feedback feedback;
  feedback.media_ssrc = media_ssrc;
  feedback.pli = true;
  SendCompound(feedback);
}

void RtcpSender::SendFir(uint32_t media_ssrc) {
  Feedback feedback;
  feedback.media_ssrc = media_ssrc;
  feedback.fir = true;
  // A new command number per request; repeats of one request share it.
  ++fir_seq_;
  SendCompound(feedback);
}

void RtcpSender::ScheduleNext(int64_t now_ms) {
  std::uniform_real_distribution<double> factor(0.5, 1.5);
  next_report_ms_ = now_ms + static_cast<int64_t>(interval_ms_ * factor(random_));
}

std::vector<rtcp::ReportBlock> RtcpSender::ReportBlocks(int64_t /*now_ms*/) {
  std::vector<rtcp::ReportBlock> blocks;
  if (!config_.receive_statistics)
    return blocks;
  blocks = config_.receive_statistics->RtcpReportBlocks(kMaxReportBlocks);
  if (!config_.rtcp_receiver)
    return blocks;
  uint32_t now_compact = NtpTime::Now().Compact();
  for (auto& block : blocks) {
    auto sr = config_.rtcp_receiver->LastSenderReport(block.source_ssrc());
    if (!sr)
      continue;
    block.SetLastSr(sr->ntp.Compact());
    block.SetDelayLastSr(now_compact - sr->arrival_ntp.Compact());
  }
  return blocks;
}

void RtcpSender::SendCompound(const Feedback& feedback) {
  if (!config_.transport)
    return;
  int64_t now_ms = rtc::TimeMillis();
  rtcp::CompoundPacket compound;
  std::vector<rtcp::ReportBlock> blocks = ReportBlocks(now_ms);
  if (sending_) {
    auto sr = std::make_unique<rtcp::SenderReport>();
    sr->SetSenderSsrc(config_.ssrc);
    sr->SetNtp(NtpTime::Now());
    uint32_t rtp_timestamp = 0;
    if (last_rtp_timestamp_) {
      // Advance the last sent timestamp by the time since its capture.
      int64_t elapsed_ms = now_ms - last_capture_time_ms_;
      rtp_timestamp = *last_rtp_timestamp_ +
                      static_cast<uint32_t>(elapsed_ms * config_.rtp_clock_rate_hz / 1000);
    }
    sr->SetRtpTimestamp(rtp_timestamp);
    sr->SetPacketCount(packet_count_);
    sr->SetOctetCount(octet_count_);
    for (const auto& block : blocks)
      sr->AddReportBlock(block);
    compound.Append(std::move(sr));
  } else {
    auto rr = std::make_unique<rtcp::ReceiverReport>();
    rr->SetSenderSsrc(config_.ssrc);
    for (const auto& block : blocks)
      rr->AddReportBlock(block);
    compound.Append(std::move(rr));
  }
  if (!config_.cname.empty()) {
    auto sdes = std::make_unique<rtcp::Sdes>();
    sdes->AddCName(config_.ssrc, config_.cname);
    compound.Append(std::move(sdes));
  }
  uint32_t media_ssrc = feedback.media_ssrc != 0 ? feedback.media_ssrc : config_.remote_ssrc;
  if (!feedback.nack.empty()) {
    auto nack = std::make_unique<rtcp::Nack>();
    nack->SetSenderSsrc(config_.ssrc);
    nack->SetMediaSsrc(media_ssrc);
    nack->SetPacketIds(feedback.nack);
    compound.Append(std::move(nack));
  }
  if (feedback.pli) {
    auto pli = std::make_unique<rtcp::Pli>();
    pli->SetSenderSsrc(config_.ssrc);
    pli->SetMediaSsrc(media_ssrc);
    compound.Append(std::move(pli));
  }
  if (feedback.fir) {
    auto fir = std::make_unique<rtcp::Fir>();
    fir->SetSenderSsrc(config_.ssrc);
    fir->AddRequestTo(media_ssrc, fir_seq_);
    compound.Append(std::move(fir));
  }
  if (remb_) {
    auto remb = std::make_unique<rtcp::Remb>();
    remb->SetSenderSsrc(config_.ssrc);
    remb->SetBitrateBps(remb_->bitrate_bps);
    remb->SetSsrcs(remb_->ssrcs);
    compound.Append(std::move(remb));
  }
  config_.transport(compound.Build());
  ++packets_sent_;
  // Any compound carries a report, so the regular one can wait.
  ScheduleNext(now_ms);
}

}  // namespace webrtc
