#include "net/protocol/kcp/ikcp.h"

#include <algorithm>
#include <new>
#include <sstream>

namespace zelk {
namespace {

constexpr uint32_t kRtoNoDelayMin = 20;    // minimum rto with no-delay
constexpr uint32_t kRtoMin = 100;          // minimum rto otherwise
constexpr uint32_t kRtoMax = 60000;
constexpr int32_t kRttDefault = 20;        // a sample of 0 counts as this
constexpr int32_t kLossTellRttMin = 10;
constexpr uint32_t kThreshMin = 2;
constexpr uint32_t kProbeInit = 7000;      // window probe wait
constexpr uint32_t kProbeLimit = 120000;
constexpr uint32_t kAskSend = 1;           // probe bit: ask for the window
constexpr uint32_t kAskTell = 2;           // probe bit: tell the window
constexpr uint32_t kLossAskPeriod = 1001;  // ms between loss-asks
constexpr uint32_t kRateLossAskSteps = 6;  // loss-asks between rate updates
constexpr uint32_t kMinMtu = 50;
constexpr uint32_t kResyncSlap = 10000;
// Retransmissions whose transmission count lies in this range may be sent
// more than once when the path looks poor.
constexpr uint32_t kRedundantXmitMin = 4;
constexpr uint32_t kRedundantXmitMax = 14;
constexpr int32_t kRedundantRtt = 50;
constexpr uint16_t kOneCopyRate = 69;
constexpr uint16_t kTwoCopiesRate = 49;
constexpr uint32_t kLadderRtoCap = 1000;

inline int32_t TimeDiff(uint32_t later, uint32_t earlier) {
  return static_cast<int32_t>(later - earlier);
}

bool IsKnownCommand(uint16_t cmd) {
  return cmd >= kKcpCmdPush && cmd <= kKcpCmdLossTell;
}

}  // namespace

std::unique_ptr<Ikcp> Ikcp::Create(uint32_t conv, void* user) {
  std::unique_ptr<Ikcp> kcp(new (std::nothrow) Ikcp(conv, user));
  if (!kcp) return nullptr;
  try {
    kcp->buffer_.resize(3 * (kDefaultMtu + kKcpHeaderSize));
    kcp->acklist_.reserve(8);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return kcp;
}

Ikcp::Ikcp(uint32_t conv, void* user) : conv_(conv), user_(user) {}

Ikcp::~Ikcp() = default;

void Ikcp::Log(const std::string& line) {
  if (log_) log_(line, this, user_);
}

// ---------------------------------------------------------------------------
// Messages in and out
// ---------------------------------------------------------------------------

int Ikcp::Send(const uint8_t* data, int length) {
  if (length < 0) return kKcpSendNegativeLength;
  uint32_t len = static_cast<uint32_t>(length);
  uint32_t count = len <= mss_ ? 1 : (len + mss_ - 1) / mss_;
  if (count >= kMaxFragments) return kKcpSendTooManyFragments;
  try {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t size = std::min(len, mss_);
      Segment seg;
      if (data && size > 0) seg.data.assign(data, data + size);
      seg.frg = stream_ == 0 ? static_cast<uint16_t>(count - i - 1) : 0;
      snd_queue_.push_back(std::move(seg));
      if (data) data += size;
      len -= size;
    }
  } catch (const std::bad_alloc&) {
    return kKcpSendNoMemory;
  }
  return kKcpOk;
}

int Ikcp::PeekSize() const {
  if (rcv_queue_.empty()) return kKcpRecvQueueEmpty;
  const Segment& first = rcv_queue_.front();
  if (first.frg == 0) return static_cast<int>(first.data.size());
  if (rcv_queue_.size() < static_cast<size_t>(first.frg) + 1) return kKcpPeekIncomplete;
  size_t length = 0;
  for (const Segment& seg : rcv_queue_) {
    length += seg.data.size();
    if (seg.frg == 0) break;
  }
  return static_cast<int>(length);
}

int Ikcp::Recv(uint8_t* buffer, int length) {
  if (rcv_queue_.empty()) return kKcpRecvQueueEmpty;
  int peeksize = PeekSize();
  if (peeksize < 0) return kKcpRecvPeekFailed;
  if (peeksize > length) return kKcpRecvBufferSmall;
  bool recover = rcv_queue_.size() >= rcv_wnd_;
  size_t copied = 0;
  while (!rcv_queue_.empty()) {
    Segment& seg = rcv_queue_.front();
    if (buffer && !seg.data.empty()) {
      std::copy(seg.data.begin(), seg.data.end(), buffer + copied);
    }
    copied += seg.data.size();
    uint16_t fragment = seg.frg;
    rcv_queue_.pop_front();
    if (fragment == 0) break;
  }
  MoveReady();
  // The queue had been full: tell the peer that the window opened again.
  if (rcv_queue_.size() < rcv_wnd_ && recover) probe_ |= kAskTell;
  return static_cast<int>(copied);
}

void Ikcp::MoveReady() {
  while (!rcv_buf_.empty()) {
    Segment& seg = rcv_buf_.front();
    if (seg.sn != rcv_nxt_ || rcv_queue_.size() >= rcv_wnd_) break;
    rcv_queue_.push_back(std::move(seg));
    rcv_buf_.pop_front();
    ++rcv_nxt_;
  }
}

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

void Ikcp::UpdateRtt(int32_t rtt) {
  if (rtt == 0) rtt = kRttDefault;
  last_rtt_ = rtt;
  int64_t candidate = static_cast<int64_t>(rtt * 1.25);
  int64_t rto = std::max<int64_t>(rx_minrto_, candidate);
  rx_rto_ = static_cast<uint32_t>(std::min<int64_t>(rto, kRtoMax));
  if (Logging()) {
    std::ostringstream line;
    line << "kcp rtt: " << rtt << " rto: " << rx_rto_;
    Log(line.str());
  }
}

void Ikcp::ShrinkBuf() {
  snd_una_ = snd_buf_.empty() ? snd_nxt_ : snd_buf_.front().sn;
}

void Ikcp::ParseAck(uint32_t sn) {
  if (TimeDiff(sn, snd_una_) < 0 || TimeDiff(sn, snd_nxt_) >= 0) return;
  for (auto it = snd_buf_.begin(); it != snd_buf_.end(); ++it) {
    if (it->sn == sn) {
      snd_buf_.erase(it);
      break;
    }
    if (TimeDiff(sn, it->sn) < 0) break;
  }
}

void Ikcp::ParseUna(uint32_t una) {
  while (!snd_buf_.empty() && TimeDiff(una, snd_buf_.front().sn) > 0) {
    snd_buf_.pop_front();
  }
}

void Ikcp::ParseFastAck(uint32_t sn) {
  if (TimeDiff(sn, snd_una_) < 0 || TimeDiff(sn, snd_nxt_) >= 0) return;
  for (Segment& seg : snd_buf_) {
    if (TimeDiff(sn, seg.sn) < 0) break;
    if (sn != seg.sn) ++seg.fastack;
  }
}

void Ikcp::ParseData(Segment seg) {
  uint32_t sn = seg.sn;
  if (TimeDiff(sn, rcv_nxt_ + rcv_wnd_) >= 0 || TimeDiff(sn, rcv_nxt_) < 0) return;
  auto it = rcv_buf_.end();
  while (it != rcv_buf_.begin()) {
    auto prev = std::prev(it);
    if (prev->sn == sn) return;  // duplicate
    if (TimeDiff(sn, prev->sn) > 0) break;
    it = prev;
  }
  rcv_buf_.insert(it, std::move(seg));
  MoveReady();
}

uint16_t Ikcp::WndUnused() const {
  if (rcv_queue_.size() < rcv_wnd_) {
    return static_cast<uint16_t>(std::min<uint32_t>(
        rcv_wnd_ - static_cast<uint32_t>(rcv_queue_.size()), 0xFFFF));
  }
  return 0;
}

void Ikcp::AnswerLossAsk(const KcpHeader& ask, uint32_t peer_emitted) {
  ts_recent_ = ask.ts;
  if (static_cast<uint32_t>(ask.sn - rate_loss_ask_sn_) >= kRateLossAskSteps) {
    rate_loss_ask_sn_ = static_cast<uint16_t>(ask.sn);
    uint32_t peer_delta = peer_emitted - peer_emitted_at_rate_;
    uint32_t received_delta = received_ - received_at_rate_;
    uint64_t rate =
        peer_delta == 0 ? 0 : static_cast<uint64_t>(received_delta) * 100 / peer_delta;
    download_rate_ = static_cast<uint16_t>(std::min<uint64_t>(rate, 0xFFFF));
    peer_emitted_at_rate_ = peer_emitted;
    received_at_rate_ = received_;
  }
  KcpHeader tell;
  tell.conv = conv_;
  tell.cmd = kKcpCmdLossTell;
  tell.frg = 0;
  tell.wnd = WndUnused();
  tell.ts = ask.ts;
  tell.sn = ask.sn;
  tell.una = rcv_nxt_;
  tell.len = 0;
  uint8_t datagram[kKcpHeaderSize + kKcpLossTellBody];
  uint8_t* p = KcpEncodeHeader(tell, datagram);
  KcpPutU16(p, download_rate_);
  Output(datagram, sizeof(datagram), 0);
}

void Ikcp::OnLossTell(const KcpHeader& tell, uint16_t upload_rate) {
  upload_rate_ = upload_rate;
  int32_t rtt = TimeDiff(Now(), tell.ts);
  if (rtt < kLossTellRttMin) rtt = kLossTellRttMin;
  UpdateRtt(rtt);
  uint32_t sample = static_cast<uint32_t>(rtt);
  stats_.min_rtt = std::min(stats_.min_rtt, sample);
  stats_.max_rtt = std::max(stats_.max_rtt, sample);
  stats_.rtt_sum += sample;
  ++stats_.rtt_samples;
}

int Ikcp::Input(const uint8_t* data, long size) {
  // Counted before any check, so the rate arithmetic sees every arrival.
  ++received_;
  ++stats_.datagrams_received;
  if (size > 0) stats_.bytes_received += static_cast<uint32_t>(size);

  if (data == nullptr || size < static_cast<long>(kKcpHeaderSize)) return kKcpInputTooShort;

  uint32_t prev_una = snd_una_;
  uint32_t maxack = 0;
  bool have_ack = false;
  size_t left = static_cast<size_t>(size);

  while (left >= kKcpHeaderSize) {
    KcpHeader h = KcpDecodeHeader(data);
    if (h.conv != conv_) return kKcpInputConvMismatch;
    data += kKcpHeaderSize;
    left -= kKcpHeaderSize;
    // len is u32 on the wire; a value with the top bit set is "negative".
    if (static_cast<int32_t>(h.len) < 0 || h.len > left) return kKcpInputBadLength;
    if (!IsKnownCommand(h.cmd)) return kKcpInputBadCommand;
    size_t body = 0;
    if (h.cmd == kKcpCmdLossAsk) body = kKcpLossAskBody;
    if (h.cmd == kKcpCmdLossTell) body = kKcpLossTellBody;
    // The loss commands carry bytes that len does not count: they must be here.
    if (body > left - h.len) return kKcpInputBadLength;

    rmt_wnd_ = h.wnd;
    ParseUna(h.una);
    ShrinkBuf();

    switch (h.cmd) {
      case kKcpCmdAck: {
        if (Logging()) {
          std::ostringstream line;
          line << "kcp ack sn: " << h.sn << " ts: " << h.ts << " current: " << current_;
          Log(line.str());
        }
        if (TimeDiff(current_, h.ts) >= 0) UpdateRtt(TimeDiff(current_, h.ts));
        ParseAck(h.sn);
        ShrinkBuf();
        if (!have_ack) {
          have_ack = true;
          maxack = h.sn;
        } else if (TimeDiff(h.sn, maxack) > 0) {
          maxack = h.sn;
        }
        break;
      }
      case kKcpCmdPush: {
        if (TimeDiff(h.sn, rcv_nxt_ + rcv_wnd_) < 0) {
          if (!acklist_.empty() && acklist_.back().first == h.sn) {
            acklist_.back().second = h.ts;
          } else {
            acklist_.emplace_back(h.sn, h.ts);
          }
          ts_recent_ = h.ts;
          if (TimeDiff(h.sn, rcv_nxt_) >= 0) {
            Segment seg;
            seg.cmd = h.cmd;
            seg.frg = h.frg;
            seg.wnd = h.wnd;
            seg.ts = h.ts;
            seg.sn = h.sn;
            seg.una = h.una;
            seg.data.assign(data, data + h.len);
            ParseData(std::move(seg));
          }
        }
        break;
      }
      case kKcpCmdWindowAsk:
        probe_ |= kAskTell;
        break;
      case kKcpCmdWindowTell:
        break;
      case kKcpCmdLossAsk:
        AnswerLossAsk(h, KcpGetU32(data));
        break;
      case kKcpCmdLossTell:
        OnLossTell(h, KcpGetU16(data));
        break;
    }
    data += h.len + body;
    left -= h.len + body;
  }

  if (have_ack) ParseFastAck(maxack);

  if (TimeDiff(snd_una_, prev_una) > 0 && cwnd_ < rmt_wnd_) {
    uint32_t mss = mss_;
    if (cwnd_ < ssthresh_) {
      ++cwnd_;
      incr_ += mss;
    } else {
      if (incr_ < mss) incr_ = mss;
      incr_ += (mss * mss) / incr_ + (mss / 16);
      if ((cwnd_ + 1) * mss <= incr_) cwnd_ = (incr_ + mss - 1) / (mss > 0 ? mss : 1);
    }
    if (cwnd_ > rmt_wnd_) {
      cwnd_ = rmt_wnd_;
      incr_ = rmt_wnd_ * mss;
    }
  }
  return kKcpOk;
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

void Ikcp::Output(const uint8_t* data, size_t size, uint32_t xmit) {
  if (size == 0 || !output_) return;
  if (xmit >= kRedundantXmitMin && xmit <= kRedundantXmitMax) {
    int copies = 0;
    if (last_rtt_ > kRedundantRtt || upload_rate_ <= kOneCopyRate) ++copies;
    if (last_rtt_ > kRedundantRtt || upload_rate_ <= kTwoCopiesRate) ++copies;
    if (copies > 0 && Logging()) {
      std::ostringstream line;
      line << "upload_lost_rate: " << upload_rate_ << " last_rtt: " << last_rtt_;
      Log(line.str());
      std::ostringstream line2;
      line2 << "ikcp_output xmit: " << xmit << " copies: " << copies;
      Log(line2.str());
    }
    for (int i = 0; i < copies; ++i) {
      ++emitted_;
      ++stats_.datagrams_emitted;
      ++stats_.extra_copies;
      output_(data, size, this, user_);
    }
  }
  ++emitted_;
  ++stats_.datagrams_emitted;
  output_(data, size, this, user_);
}

void Ikcp::EmitBuffer(uint32_t xmit) {
  if (buffer_used_ == 0) return;
  size_t used = buffer_used_;
  buffer_used_ = 0;
  Output(buffer_.data(), used, xmit);
}

uint8_t* Ikcp::AppendHeader(const Segment& seg, uint32_t len) {
  KcpHeader h;
  h.conv = conv_;
  h.cmd = seg.cmd;
  h.frg = seg.frg;
  h.wnd = seg.wnd;
  h.ts = seg.ts;
  h.sn = seg.sn;
  h.una = seg.una;
  h.len = len;
  uint8_t* p = KcpEncodeHeader(h, buffer_.data() + buffer_used_);
  buffer_used_ += kKcpHeaderSize;
  return p;
}

uint32_t Ikcp::NextTimeoutRto(uint32_t rto, uint32_t k) const {
  if (nodelay_ == 0) return rto + std::max(rto, rx_rto_);
  uint32_t last = last_rtt_ > 0 ? static_cast<uint32_t>(last_rtt_) : 0;
  uint32_t candidate;
  if (k <= 10) {
    candidate = last + 10 * k;
  } else if (last_rtt_ > 1000) {
    candidate = last + 100;
  } else if (rto > 1000) {
    candidate = rto + 100;
  } else {
    candidate = rto + rto * static_cast<uint32_t>(resend_growth_) / 100;
    if (candidate > 1000) candidate = 1100;
  }
  if (candidate > kLadderRtoCap) {
    if (last_rtt_ < 1000) {
      candidate = kLadderRtoCap;
    } else if (last_rtt_ > 1000) {
      candidate = last + 100;
    }
  }
  return candidate;
}

void Ikcp::Flush() {
  if (!updated_) return;
  uint32_t current = current_;
  bool change = false;
  bool lost = false;

  Segment seg;
  seg.cmd = kKcpCmdAck;
  seg.wnd = WndUnused();
  seg.una = rcv_nxt_;

  // 1. Acks, each echoing the newest received timestamp.
  for (const auto& ack : acklist_) {
    if (buffer_used_ + kKcpHeaderSize > mtu_) EmitBuffer(0);
    seg.sn = ack.first;
    seg.ts = ts_recent_;
    AppendHeader(seg, 0);
  }
  acklist_.clear();

  // 2. Window probing while the peer's window is closed.
  if (rmt_wnd_ == 0) {
    if (probe_wait_ == 0) {
      probe_wait_ = kProbeInit;
      ts_probe_ = current + probe_wait_;
    } else if (TimeDiff(current, ts_probe_) >= 0) {
      if (probe_wait_ < kProbeInit) probe_wait_ = kProbeInit;
      probe_wait_ += probe_wait_ / 2;
      if (probe_wait_ > kProbeLimit) probe_wait_ = kProbeLimit;
      ts_probe_ = current + probe_wait_;
      probe_ |= kAskSend;
    }
  } else {
    ts_probe_ = 0;
    probe_wait_ = 0;
  }
  seg.sn = 0;
  seg.ts = 0;
  if (probe_ & kAskSend) {
    seg.cmd = kKcpCmdWindowAsk;
    if (buffer_used_ + kKcpHeaderSize > mtu_) EmitBuffer(0);
    AppendHeader(seg, 0);
  }
  if (probe_ & kAskTell) {
    seg.cmd = kKcpCmdWindowTell;
    if (buffer_used_ + kKcpHeaderSize > mtu_) EmitBuffer(0);
    AppendHeader(seg, 0);
  }
  probe_ = 0;

  // 3. Loss-ask about once a second, armed once the clock passed one period.
  if (last_loss_ask_ != 0) {
    if (current - last_loss_ask_ >= kLossAskPeriod) {
      last_loss_ask_ = current;
      seg.cmd = kKcpCmdLossAsk;
      seg.ts = Now();
      seg.sn = loss_ask_counter_++;
      if (buffer_used_ + kKcpHeaderSize + kKcpLossAskBody > mtu_) EmitBuffer(0);
      uint8_t* p = AppendHeader(seg, 0);
      KcpPutU32(p, emitted_);
      buffer_used_ += kKcpLossAskBody;
    }
  } else if (current >= kLossAskPeriod) {
    last_loss_ask_ = current;
  }

  // 4. Move messages into the send window.
  uint32_t window = std::min(snd_wnd_, rmt_wnd_);
  if (!nocwnd_) window = std::min(cwnd_, window);
  while (TimeDiff(snd_nxt_, snd_una_ + window) < 0 && !snd_queue_.empty()) {
    Segment next = std::move(snd_queue_.front());
    snd_queue_.pop_front();
    next.cmd = kKcpCmdPush;
    next.wnd = seg.wnd;
    next.ts = current;
    next.sn = snd_nxt_++;
    next.una = rcv_nxt_;
    next.resendts = current;
    next.rto = rx_rto_;
    next.fastack = 0;
    next.xmit = 0;
    snd_buf_.push_back(std::move(next));
  }

  // 5. First transmissions, fast and timeout retransmissions.
  uint32_t resent = fastresend_ > 0 ? fastresend_ : 0xFFFFFFFFu;
  uint32_t rtomin = nodelay_ == 0 ? (rx_rto_ >> 3) : 0;
  uint32_t xmit_count = 0;
  for (Segment& s : snd_buf_) {
    bool needsend = false;
    if (s.xmit == 0) {
      needsend = true;
      s.xmit = 1;
      s.rto = rx_rto_;
      s.resendts = current + s.rto + rtomin;
    } else if (TimeDiff(current, s.resendts) < 0) {
      if (s.fastack >= resent &&
          (fastlimit_ <= 0 || s.xmit <= static_cast<uint32_t>(fastlimit_))) {
        needsend = true;
        ++s.xmit;
        s.fastack = 0;
        s.resendts = current + s.rto;
        ++stats_.retransmissions;
        xmit_count = s.xmit;
        change = true;
      }
    } else {
      needsend = true;
      ++s.xmit;
      ++xmit_;
      s.rto = NextTimeoutRto(s.rto, s.xmit);
      s.resendts = current + s.rto;
      ++stats_.retransmissions;
      xmit_count = s.xmit;
      lost = true;
      if (Logging()) {
        std::ostringstream a;
        a << "kcp->last_rtt: " << last_rtt_;
        Log(a.str());
        std::ostringstream b;
        b << (nodelay_ ? "resend rto: " : "resend rto 111: ") << s.rto;
        Log(b.str());
        std::ostringstream c;
        c << "lost segment->rto: " << s.rto << " sn: " << s.sn << " xmit: " << s.xmit
          << " len: " << s.data.size();
        Log(c.str());
      }
    }
    if (!needsend) continue;
    s.ts = current;
    s.wnd = seg.wnd;
    s.una = rcv_nxt_;
    size_t need = kKcpHeaderSize + s.data.size();
    if (buffer_used_ + need > mtu_) {
      if (Logging()) Log("flush xmit: " + std::to_string(xmit_count));
      EmitBuffer(xmit_count);
      xmit_count = 0;
    }
    uint8_t* p = AppendHeader(s, static_cast<uint32_t>(s.data.size()));
    if (!s.data.empty()) {
      std::copy(s.data.begin(), s.data.end(), p);
      buffer_used_ += s.data.size();
    }
    if (s.xmit >= dead_link_) state_ = kKcpStateDeadLink;
  }

  // 6. Emit the rest, then adapt the congestion window.
  EmitBuffer(xmit_count);

  if (change) {
    uint32_t inflight = snd_nxt_ - snd_una_;
    ssthresh_ = std::max(kThreshMin, inflight / 2);
    cwnd_ = ssthresh_ + resent;
    incr_ = cwnd_ * mss_;
  }
  if (lost) {
    ssthresh_ = std::max(kThreshMin, window / 2);
    cwnd_ = 1;
    incr_ = mss_;
  }
  if (cwnd_ < 1) {
    cwnd_ = 1;
    incr_ = mss_;
  }
}

void Ikcp::Update(uint32_t current) {
  current_ = current;
  if (!updated_) {
    updated_ = true;
    ts_flush_ = current_;
  }
  int32_t slap = TimeDiff(current_, ts_flush_);
  if (slap >= static_cast<int32_t>(kResyncSlap) || slap < -static_cast<int32_t>(kResyncSlap)) {
    ts_flush_ = current_;
    slap = 0;
  }
  if (slap >= 0) {
    ts_flush_ += interval_;
    if (TimeDiff(current_, ts_flush_) >= 0) ts_flush_ = current_ + interval_;
    Flush();
  }
}

uint32_t Ikcp::Check(uint32_t current) const {
  if (!updated_) return current;
  uint32_t ts_flush = ts_flush_;
  int32_t slap = TimeDiff(current, ts_flush);
  if (slap >= static_cast<int32_t>(kResyncSlap) || slap < -static_cast<int32_t>(kResyncSlap)) {
    ts_flush = current;
  }
  if (TimeDiff(current, ts_flush) >= 0) return current;
  int32_t tm_flush = TimeDiff(ts_flush, current);
  int32_t tm_packet = 0x7FFFFFFF;
  for (const Segment& s : snd_buf_) {
    int32_t diff = TimeDiff(s.resendts, current);
    if (diff <= 0) return current;
    tm_packet = std::min(tm_packet, diff);
  }
  int32_t minimal = std::min(tm_packet, tm_flush);
  minimal = std::min<int32_t>(minimal, static_cast<int32_t>(interval_));
  return current + static_cast<uint32_t>(minimal);
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

int Ikcp::NoDelay(int nodelay, int interval, int resend, int nc) {
  if (nodelay >= 0) {
    nodelay_ = static_cast<uint32_t>(nodelay);
    rx_minrto_ = nodelay ? kRtoNoDelayMin : kRtoMin;
  }
  if (interval >= 0) {
    interval_ = static_cast<uint32_t>(std::clamp(interval, 10, 5000));
  }
  if (resend >= 0) fastresend_ = static_cast<uint32_t>(resend);
  if (nc >= 0) nocwnd_ = nc;
  return 0;
}

int Ikcp::WndSize(int snd, int rcv) {
  if (snd > 0) snd_wnd_ = static_cast<uint32_t>(snd);
  if (rcv > 0) rcv_wnd_ = std::max<uint32_t>(static_cast<uint32_t>(rcv), kMaxFragments);
  return 0;
}

int Ikcp::SetMtu(int mtu) {
  if (mtu < static_cast<int>(kMinMtu)) return kKcpMtuTooSmall;
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(3 * (static_cast<size_t>(mtu) + kKcpHeaderSize));
  } catch (const std::bad_alloc&) {
    return kKcpMtuNoMemory;
  }
  // Whatever a half-built flush left behind belongs to the old size.
  EmitBuffer(0);
  mtu_ = static_cast<uint32_t>(mtu);
  mss_ = mtu_ - kKcpHeaderSize;
  buffer_.swap(buffer);
  return 0;
}

void Ikcp::SetResendGrowth(int percent) { resend_growth_ = std::clamp(percent, 10, 100); }

KcpStats Ikcp::TakeStats() {
  KcpStats taken = stats_;
  stats_ = KcpStats();
  return taken;
}

}  // namespace zelk
