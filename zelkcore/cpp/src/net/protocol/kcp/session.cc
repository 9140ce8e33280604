#include "net/protocol/kcp/session.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

constexpr int kPopWaitMs = 100;
// no-delay on, 10 ms interval, fast retransmit after 2 later acks, no cwnd.
constexpr int kNoDelay = 1;
constexpr int kIntervalMs = 10;
constexpr int kFastResend = 2;
constexpr int kNoCwnd = 1;
constexpr int kWindow = 2048;
constexpr int kMtu = 1350;

}  // namespace

KcpSession::KcpSession(uint32_t conv, int socket, const sockaddr_in& peer)
    : conv_(conv), socket_(socket), peer_(peer) {}

KcpSession::~KcpSession() { Close(); }

void KcpSession::Close() {
  webrtc::MutexLock lock(&engine_lock_);
  if (engine_) {
    engine_->Flush();
    engine_.reset();
  }
}

int KcpSession::Init(int resend_growth) {
  webrtc::MutexLock lock(&engine_lock_);
  engine_ = Ikcp::Create(conv_, this);
  if (!engine_) {
    ZLOG(LS_ERROR) << "session create failed";
    return kCreateFailed;
  }
  engine_->SetOutput([this](const uint8_t* data, size_t length, Ikcp*, void*) {
    Output(data, length);
  });
  // Loss-ask stamps and loss-tell round-trips use the same clock as the rest.
  engine_->SetClock([] { return rtc::Time32(); });
  if (engine_->NoDelay(kNoDelay, kIntervalMs, kFastResend, kNoCwnd) != 0) {
    ZLOG(LS_ERROR) << "session no delay failed";
    return kNoDelayFailed;
  }
  engine_->WndSize(kWindow, kWindow);
  engine_->SetMtu(kMtu);
  engine_->SetResendGrowth(resend_growth);
  created_ = true;
  return 0;
}

// Called by the engine with the engine lock held.
void KcpSession::Output(const uint8_t* data, size_t length) {
  uint32_t index = engine_->datagram_index();
  if (index >= kIndexWrapAt) index = 1;
  KcpPutU32(send_buffer_, index);
  engine_->set_datagram_index(index + 1);
  RTC_LOG(LS_VERBOSE) << "kcp index: " << index;
  size_t n = std::min(length, kMaxDatagram);
  std::memcpy(send_buffer_ + kIndexSize, data, n);
  ::sendto(socket_, send_buffer_, n + kIndexSize, MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&peer_), sizeof(peer_));
}

void KcpSession::Input(const uint8_t* datagram, size_t length) {
  webrtc::MutexLock lock(&engine_lock_);
  last_receive_time_ = rtc::Time32();
  if (length < kIndexSize || datagram == nullptr) {
    // Nothing to read an index from: dropped, never fed to the engine.
    ++dropped_;
    RTC_LOG(LS_WARNING) << "kcp datagram of " << length << " bytes dropped";
    return;
  }
  uint32_t index = KcpGetU32(datagram);
  if (last_index_ != 0 && index != last_index_ + 1 && index > last_index_ &&
      index - last_index_ <= kMaxListedGap) {
    webrtc::MutexLock list(&list_lock_);
    for (uint32_t missing = last_index_ + 1; missing < index; ++missing) {
      // A full list keeps its first entries and the newest one.
      if (lost_.size() >= kMaxLostIndices) lost_.pop_back();
      lost_.push_back(missing);
    }
  }
  last_index_ = index;
  if (!engine_) return;
  int result = engine_->Input(datagram + kIndexSize, static_cast<long>(length - kIndexSize));
  if (result < 0) {
    ++dropped_;
    RTC_LOG(LS_VERBOSE) << "kcp input result " << result;
  }
}

void KcpSession::Receive() {
  while (true) {
    std::shared_ptr<KcpMessageQueue::Message> message;
    {
      webrtc::MutexLock lock(&engine_lock_);
      if (!engine_) return;
      int size = engine_->PeekSize();
      if (size < 1) return;
      message = std::make_shared<KcpMessageQueue::Message>();
      message->bytes.resize(static_cast<size_t>(size));
      message->conv = conv_;
      int got = engine_->Recv(reinterpret_cast<uint8_t*>(&message->bytes[0]), size);
      if (got < 0) return;
      message->bytes.resize(static_cast<size_t>(got));
    }
    queue_.Push(std::move(message));
  }
}

int KcpSession::Send(const std::string& text) {
  webrtc::MutexLock lock(&engine_lock_);
  if (!engine_) return kKcpSendNoMemory;
  return engine_->Send(reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<int>(text.size()));
}

void KcpSession::Push(const std::string& text) {
  auto message = std::make_shared<KcpMessageQueue::Message>();
  message->bytes = text;
  message->conv = conv_;
  queue_.Push(std::move(message));
}

void KcpSession::Wake() {
  auto message = std::make_shared<KcpMessageQueue::Message>();
  message->conv = conv_;
  message->wake = true;
  queue_.Push(std::move(message));
}

void KcpSession::Update() {
  webrtc::MutexLock lock(&engine_lock_);
  if (engine_) engine_->Update(rtc::Time32());
}

void KcpSession::Flush() {
  webrtc::MutexLock lock(&engine_lock_);
  if (engine_) engine_->Flush();
}

uint32_t KcpSession::LastReceiveTime() {
  uint32_t expected = 0;
  last_receive_time_.compare_exchange_strong(expected, rtc::Time32());
  return last_receive_time_.load();
}

bool KcpSession::GetStats(KcpLinkStats* out) {
  KcpStats block;
  uint16_t download_rate;
  uint16_t upload_rate;
  {
    webrtc::MutexLock lock(&engine_lock_);
    if (!engine_) return false;
    block = engine_->TakeStats();
    download_rate = engine_->download_arrival_rate();
    upload_rate = engine_->upload_arrival_rate();
  }
  KcpLinkStats stats;
  {
    webrtc::MutexLock list(&list_lock_);
    size_t take = std::min(kLostPerReport, lost_.size());
    for (size_t i = 0; i < take; ++i) {
      stats.lost_sequence += std::to_string(lost_.front()) + ",";
      lost_.pop_front();
    }
  }
  stats.protocol_type = 2;
  stats.down_link_lost_rate = download_rate > 100 ? 0 : 100u - download_rate;
  stats.up_link_lost_rate = upload_rate > 100 ? 0 : 100u - upload_rate;
  stats.min_rtt = block.min_rtt;
  stats.max_rtt = block.max_rtt;
  stats.avg_rtt =
      block.rtt_samples == 0 ? 0 : static_cast<int32_t>(block.rtt_sum / block.rtt_samples);
  stats.send_count = block.datagrams_emitted;
  stats.resend_count = block.retransmissions;
  stats.duplicate_count = block.extra_copies;
  stats.receive_count = block.datagrams_received;
  stats.receive_size = block.bytes_received;
  *out = stats;
  return true;
}

std::string KcpSession::Pop() {
  std::shared_ptr<KcpMessageQueue::Message> message = queue_.Pop(kPopWaitMs);
  return message ? message->bytes : std::string();
}

uint32_t KcpSession::engine_state() {
  webrtc::MutexLock lock(&engine_lock_);
  return engine_ ? static_cast<uint32_t>(engine_->state()) : 0;
}

void KcpSession::SetNextIndexForTesting(uint32_t index) {
  webrtc::MutexLock lock(&engine_lock_);
  if (engine_) engine_->set_datagram_index(index);
}

std::deque<uint32_t> KcpSession::LostIndicesForTesting() {
  webrtc::MutexLock list(&list_lock_);
  return lost_;
}

}  // namespace zelk
