#include "modules/rtp_rtcp/source/rtcp_receiver.h"

#include <utility>

#include "modules/rtp_rtcp/source/rtcp_compound_parser.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {

RtcpReceiver::RtcpReceiver(Config config)
    : local_ssrcs_(std::move(config.local_ssrcs)), observer_(config.observer) {}

bool RtcpReceiver::IncomingPacket(const uint8_t* data, size_t size) {
  RtcpParseResult parsed;
  if (!ParseRtcpCompound(data, size, &parsed)) {
    ++malformed_packets_;
    RTC_LOG(LS_WARNING) << "Dropped a malformed RTCP compound of " << size << " bytes.";
    return false;
  }
  ++packets_received_;
  malformed_packets_ += parsed.malformed_packets;
  NtpTime now = NtpTime::Now();

  for (const auto& sr : parsed.sender_reports) {
    ReceivedSenderReport& stored = sender_reports_[sr.sender_ssrc()];
    stored.ntp = sr.ntp();
    stored.rtp_timestamp = sr.rtp_timestamp();
    stored.packet_count = sr.sender_packet_count();
    stored.octet_count = sr.sender_octet_count();
    stored.arrival_ntp = now;
    HandleReportBlocks(sr.sender_ssrc(), sr.report_blocks(), now);
  }
  for (const auto& rr : parsed.receiver_reports)
    HandleReportBlocks(rr.sender_ssrc(), rr.report_blocks(), now);
  for (const auto& sdes : parsed.sdes) {
    for (const auto& chunk : sdes.chunks())
      cnames_[chunk.ssrc] = chunk.cname;
  }
  for (const auto& bye : parsed.byes)
    byes_.insert(bye.sender_ssrc());

  if (!observer_)
    return true;
  for (const auto& nack : parsed.nacks) {
    if (local_ssrcs_.count(nack.media_ssrc()) && !nack.packet_ids().empty())
      observer_->OnNack(nack.media_ssrc(), nack.packet_ids());
  }
  for (const auto& pli : parsed.plis) {
    if (local_ssrcs_.count(pli.media_ssrc()))
      observer_->OnKeyFrameRequest(pli.media_ssrc());
  }
  for (const auto& fir : parsed.firs) {
    for (const auto& request : fir.requests()) {
      if (!local_ssrcs_.count(request.ssrc))
        continue;
      // A repeated sequence number is the same request sent again
      // (RFC 5104 4.3.1.2); one key frame answers both.
      auto it = last_fir_seq_.find(fir.sender_ssrc());
      if (it != last_fir_seq_.end() && it->second == request.seq_nr)
        continue;
      last_fir_seq_[fir.sender_ssrc()] = request.seq_nr;
      observer_->OnKeyFrameRequest(request.ssrc);
    }
  }
  for (const auto& remb : parsed.rembs)
    observer_->OnRemb(remb.bitrate_bps(), remb.ssrcs());
  // Transport-wide feedback covers every stream on the transport, whatever
  // media SSRC the peer put in it.
  for (const auto& feedback : parsed.transport_feedbacks)
    observer_->OnTransportFeedback(feedback);
  return true;
}

void RtcpReceiver::HandleReportBlocks(uint32_t reporter,
                                      const std::vector<rtcp::ReportBlock>& blocks,
                                      NtpTime now) {
  std::vector<rtcp::ReportBlock> ours;
  std::optional<int64_t> last_rtt;
  for (const auto& block : blocks) {
    if (!local_ssrcs_.count(block.source_ssrc()))
      continue;
    ReceivedReportBlock& stored = report_blocks_[block.source_ssrc()];
    stored.reporter_ssrc = reporter;
    stored.block = block;
    stored.arrival_time_ms = rtc::TimeMillis();
    stored.rtt_ms = RttMsFromReportBlock(block, now.Compact());
    if (stored.rtt_ms) {
      rtts_[reporter].AddRttMs(*stored.rtt_ms);
      last_rtt = stored.rtt_ms;
    }
    ours.push_back(block);
  }
  if (observer_ && !ours.empty())
    observer_->OnReportBlocks(ours, last_rtt.value_or(0));
}

std::optional<ReceivedSenderReport> RtcpReceiver::LastSenderReport(uint32_t remote_ssrc) const {
  auto it = sender_reports_.find(remote_ssrc);
  if (it == sender_reports_.end())
    return std::nullopt;
  return it->second;
}

std::optional<ReceivedReportBlock> RtcpReceiver::LastReportBlock(uint32_t local_ssrc) const {
  auto it = report_blocks_.find(local_ssrc);
  if (it == report_blocks_.end())
    return std::nullopt;
  return it->second;
}

std::vector<ReceivedReportBlock> RtcpReceiver::ReportBlocks() const {
  std::vector<ReceivedReportBlock> blocks;
  for (const auto& entry : report_blocks_)
    blocks.push_back(entry.second);
  return blocks;
}

const RttStats* RtcpReceiver::Rtt(uint32_t remote_ssrc) const {
  auto it = rtts_.find(remote_ssrc);
  return it == rtts_.end() ? nullptr : &it->second;
}

std::optional<std::string> RtcpReceiver::RemoteCname(uint32_t remote_ssrc) const {
  auto it = cnames_.find(remote_ssrc);
  if (it == cnames_.end())
    return std::nullopt;
  return it->second;
}

}  // namespace webrtc
