#include "pc/rtp_demuxer.h"

#include <set>

#include "pc/channel.h"

namespace cricket {

namespace {

constexpr size_t kRtpHeaderSize = 12;

}  // namespace

void RtpDemuxer::SetChannel(BaseChannel* channel, const std::vector<uint32_t>& ssrcs,
                            const std::vector<int>& payload_types) {
  for (Entry& e : entries_) {
    if (e.channel == channel) {
      e.ssrcs = ssrcs;
      e.payload_types = payload_types;
      Rebuild();
      return;
    }
  }
  entries_.push_back({channel, ssrcs, payload_types});
  Rebuild();
}

void RtpDemuxer::RemoveChannel(BaseChannel* channel) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->channel == channel) {
      entries_.erase(it);
      break;
    }
  }
  for (auto it = learnt_.begin(); it != learnt_.end();) {
    it = it->second == channel ? learnt_.erase(it) : std::next(it);
  }
  Rebuild();
}

void RtpDemuxer::Rebuild() {
  by_ssrc_.clear();
  by_payload_type_.clear();
  std::set<int> ambiguous;
  for (const Entry& e : entries_) {
    for (uint32_t ssrc : e.ssrcs) by_ssrc_.emplace(ssrc, e.channel);
    for (int pt : e.payload_types) {
      auto it = by_payload_type_.find(pt);
      if (it != by_payload_type_.end() && it->second != e.channel) ambiguous.insert(pt);
      by_payload_type_.emplace(pt, e.channel);
    }
  }
  for (int pt : ambiguous) by_payload_type_.erase(pt);
  // A learnt SSRC the description now signals elsewhere follows it.
  for (auto it = learnt_.begin(); it != learnt_.end();) {
    it = by_ssrc_.count(it->first) ? learnt_.erase(it) : std::next(it);
  }
}

BaseChannel* RtpDemuxer::Find(uint32_t ssrc, int payload_type) {
  auto s = by_ssrc_.find(ssrc);
  if (s != by_ssrc_.end()) return s->second;
  auto l = learnt_.find(ssrc);
  if (l != learnt_.end()) return l->second;
  auto p = by_payload_type_.find(payload_type);
  if (p == by_payload_type_.end()) return nullptr;
  if (learnt_.size() < kMaxLearntSsrcs) learnt_[ssrc] = p->second;
  return p->second;
}

void RtpDemuxer::OnRtpPacket(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) {
  const uint8_t* d = packet.cdata();
  if (packet.size() < kRtpHeaderSize || (d[0] >> 6) != 2) {
    ++stats_.malformed;
    return;
  }
  int payload_type = d[1] & 0x7f;
  uint32_t ssrc = (uint32_t{d[8]} << 24) | (uint32_t{d[9]} << 16) | (uint32_t{d[10]} << 8) | d[11];
  BaseChannel* channel = Find(ssrc, payload_type);
  if (!channel) {
    ++stats_.unknown;
    return;
  }
  ++stats_.rtp_routed;
  channel->OnRtpPacket(std::move(packet), packet_time_us);
}

void RtpDemuxer::OnRtcpPacket(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) {
  if (packet.size() < 8 || (packet.cdata()[0] >> 6) != 2) {
    ++stats_.malformed;
    return;
  }
  if (entries_.empty()) {
    ++stats_.unknown;
    return;
  }
  ++stats_.rtcp_routed;
  entries_.front().channel->OnRtcpPacket(std::move(packet), packet_time_us);
}

}  // namespace cricket
