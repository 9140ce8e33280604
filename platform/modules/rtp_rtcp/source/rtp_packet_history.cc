#include "modules/rtp_rtcp/source/rtp_packet_history.h"

#include <algorithm>

#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

const char* ModeName(RtpPacketHistory::StorageMode mode) {
  return mode == RtpPacketHistory::StorageMode::kDisabled ? "kDisabled" : "kStoreAndCull";
}

}  // namespace

RtpPacketHistory::RtpPacketHistory(bool enable_padding_prio)
    : enable_padding_prio_(enable_padding_prio) {}

void RtpPacketHistory::SetStorePackets(StorageMode mode, size_t number_to_store) {
  MutexLock lock(&lock_);
  if (number_to_store > kMaxCapacity) {
    RTC_LOG(LS_WARNING) << "Packet history of " << number_to_store << " capped at "
                        << kMaxCapacity;
  }
  mode_ = mode;
  number_to_store_ = std::min(number_to_store, kMaxCapacity);
  if (mode_ == StorageMode::kDisabled)
    ClearLocked();
  else
    Cull(rtc::TimeMillis());
}

void RtpPacketHistory::SetStorePackets(size_t number_to_store) {
  MutexLock lock(&lock_);
  number_to_store_ = std::min(number_to_store, kMaxCapacity);
  RTC_LOG(LS_WARNING) << "[lf tcc] SetStorePackets number_to_store:" << number_to_store_
                      << " packet_history_:" << ModeName(mode_)
                      << ",padding_priority_:" << enable_padding_prio_ << " this:" << this;
  if (mode_ != StorageMode::kDisabled)
    Cull(rtc::TimeMillis());
}

RtpPacketHistory::StorageMode RtpPacketHistory::GetStorageMode() const {
  MutexLock lock(&lock_);
  return mode_;
}

size_t RtpPacketHistory::number_to_store() const {
  MutexLock lock(&lock_);
  return number_to_store_;
}

void RtpPacketHistory::SetRtt(int64_t rtt_ms) {
  MutexLock lock(&lock_);
  if (rtt_ms < 0)
    return;
  rtt_ms_ = rtt_ms;
  if (mode_ != StorageMode::kDisabled)
    Cull(rtc::TimeMillis());
}

int64_t RtpPacketHistory::rtt_ms() const {
  MutexLock lock(&lock_);
  return rtt_ms_;
}

void RtpPacketHistory::PutRtpPacket(std::unique_ptr<RtpPacketToSend> packet,
                                    std::optional<int64_t> send_time_ms) {
  if (packet == nullptr)
    return;
  MutexLock lock(&lock_);
  if (mode_ == StorageMode::kDisabled || !packet->allow_retransmission())
    return;
  const int64_t now_ms = rtc::TimeMillis();
  const uint16_t seq = packet->SequenceNumber();
  if (packets_.empty())
    first_sequence_number_ = seq;
  size_t index = static_cast<uint16_t>(seq - first_sequence_number_);
  if (index >= 0x8000) {
    RTC_LOG(LS_WARNING) << "Packet " << seq << " is older than the history; not stored";
    return;
  }
  if (index >= packets_.size() + kMaxCapacity) {
    // A jump in sequence numbers: nothing kept is near the new packets.
    ClearLocked();
    first_sequence_number_ = seq;
    index = 0;
  }
  if (index >= packets_.size())
    packets_.resize(index + 1);
  StoredPacket& slot = packets_[index];
  if (slot.packet == nullptr)
    ++stored_count_;
  slot.packet = std::move(packet);
  slot.send_time_ms = send_time_ms;
  slot.times_retransmitted = 0;
  slot.pending_transmission = false;
  Cull(now_ms);
}

std::unique_ptr<RtpPacketToSend> RtpPacketHistory::GetPacketAndSetSendTime(
    uint16_t sequence_number) {
  MutexLock lock(&lock_);
  if (mode_ == StorageMode::kDisabled)
    return nullptr;
  StoredPacket* stored = Find(sequence_number);
  if (stored == nullptr)
    return nullptr;
  const int64_t now_ms = rtc::TimeMillis();
  if (SentWithinRtt(*stored, now_ms))
    return nullptr;
  if (stored->send_time_ms)
    ++stored->times_retransmitted;
  stored->send_time_ms = now_ms;
  stored->pending_transmission = false;
  return std::make_unique<RtpPacketToSend>(*stored->packet);
}

std::unique_ptr<RtpPacketToSend> RtpPacketHistory::GetPacketAndMarkAsPending(
    uint16_t sequence_number) {
  return GetPacketAndMarkAsPending(sequence_number, [](const RtpPacketToSend& packet) {
    return std::make_unique<RtpPacketToSend>(packet);
  });
}

std::unique_ptr<RtpPacketToSend> RtpPacketHistory::GetPacketAndMarkAsPending(
    uint16_t sequence_number, const Encapsulator& encapsulate) {
  MutexLock lock(&lock_);
  if (mode_ == StorageMode::kDisabled)
    return nullptr;
  StoredPacket* stored = Find(sequence_number);
  if (stored == nullptr || stored->pending_transmission)
    return nullptr;
  if (SentWithinRtt(*stored, rtc::TimeMillis()))
    return nullptr;
  std::unique_ptr<RtpPacketToSend> copy = encapsulate(*stored->packet);
  if (copy == nullptr)
    return nullptr;
  stored->pending_transmission = true;
  return copy;
}

void RtpPacketHistory::MarkPacketAsSent(uint16_t sequence_number) {
  MutexLock lock(&lock_);
  StoredPacket* stored = Find(sequence_number);
  if (stored == nullptr)
    return;
  stored->send_time_ms = rtc::TimeMillis();
  stored->pending_transmission = false;
  ++stored->times_retransmitted;
}

bool RtpPacketHistory::SetPendingTransmission(uint16_t sequence_number) {
  MutexLock lock(&lock_);
  StoredPacket* stored = Find(sequence_number);
  if (stored == nullptr || stored->pending_transmission)
    return false;
  stored->pending_transmission = true;
  return true;
}

std::optional<RtpPacketHistory::PacketState> RtpPacketHistory::GetPacketState(
    uint16_t sequence_number) const {
  MutexLock lock(&lock_);
  if (mode_ == StorageMode::kDisabled)
    return std::nullopt;
  const StoredPacket* stored = Find(sequence_number);
  if (stored == nullptr || SentWithinRtt(*stored, rtc::TimeMillis()))
    return std::nullopt;
  return StateOf(*stored);
}

void RtpPacketHistory::CullAcknowledgedPackets(const std::vector<uint16_t>& sequence_numbers) {
  MutexLock lock(&lock_);
  for (uint16_t seq : sequence_numbers) {
    StoredPacket* stored = Find(seq);
    if (stored != nullptr && !stored->pending_transmission) {
      stored->packet.reset();
      --stored_count_;
    }
  }
  Cull(rtc::TimeMillis());
}

void RtpPacketHistory::Clear() {
  MutexLock lock(&lock_);
  ClearLocked();
}

size_t RtpPacketHistory::stored_packets() const {
  MutexLock lock(&lock_);
  return stored_count_;
}

RtpPacketHistory::StoredPacket* RtpPacketHistory::Find(uint16_t sequence_number) {
  return const_cast<StoredPacket*>(
      static_cast<const RtpPacketHistory*>(this)->Find(sequence_number));
}

const RtpPacketHistory::StoredPacket* RtpPacketHistory::Find(uint16_t sequence_number) const {
  if (packets_.empty())
    return nullptr;
  size_t index = static_cast<uint16_t>(sequence_number - first_sequence_number_);
  if (index >= packets_.size() || packets_[index].packet == nullptr)
    return nullptr;
  return &packets_[index];
}

bool RtpPacketHistory::SentWithinRtt(const StoredPacket& stored, int64_t now_ms) const {
  return stored.send_time_ms && rtt_ms_ > 0 && now_ms < *stored.send_time_ms + rtt_ms_;
}

void RtpPacketHistory::Cull(int64_t now_ms) {
  const int64_t max_age_ms =
      kPacketCullingDelayFactor *
      std::max<int64_t>(kMinPacketDurationMs, kMinPacketDurationRtt * std::max<int64_t>(rtt_ms_, 0));
  while (!packets_.empty()) {
    const StoredPacket& front = packets_.front();
    bool drop = packets_.size() > number_to_store_ || front.packet == nullptr ||
                (front.send_time_ms && !front.pending_transmission &&
                 now_ms - *front.send_time_ms > max_age_ms);
    if (!drop)
      break;
    if (front.packet != nullptr)
      --stored_count_;
    packets_.pop_front();
    ++first_sequence_number_;
  }
}

void RtpPacketHistory::ClearLocked() {
  packets_.clear();
  stored_count_ = 0;
}

RtpPacketHistory::PacketState RtpPacketHistory::StateOf(const StoredPacket& stored) const {
  PacketState state;
  state.rtp_sequence_number = stored.packet->SequenceNumber();
  state.send_time_ms = stored.send_time_ms;
  state.capture_time_ms = stored.packet->capture_time_ms();
  state.ssrc = stored.packet->Ssrc();
  state.packet_size = stored.packet->size();
  state.times_retransmitted = stored.times_retransmitted;
  state.pending_transmission = stored.pending_transmission;
  return state;
}

}  // namespace webrtc
