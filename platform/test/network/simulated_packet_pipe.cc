/*
 * Gives each packet an id, queues only its size, send time and id in the simulated network, and
 * keeps the bytes and callbacks in a map under that id until the network reports the packet's
 * fate. Sending only enqueues; arrivals and random losses surface in Process, while a full queue
 * is reported before Send returns.
 */
#include "test/network/simulated_packet_pipe.h"

#include <utility>

#include "rtc_base/time_utils.h"

namespace webrtc {

SimulatedPacketPipe::SimulatedPacketPipe(const BuiltInNetworkBehaviorConfig& config,
                                         uint64_t seed, Receiver receiver)
    : network_(config, seed), receiver_(std::move(receiver)) {}

void SimulatedPacketPipe::Send(const uint8_t* data, size_t size) {
  Send(std::vector<uint8_t>(data, data + size));
}

// The null receiver makes Process fall back to the pipe's own.
void SimulatedPacketPipe::Send(std::vector<uint8_t> packet) { Send(std::move(packet), nullptr); }

void SimulatedPacketPipe::Send(std::vector<uint8_t> packet, Receiver receiver,
                               std::function<void()> lost) {
  ++stats_.sent;
  const uint64_t id = next_id_++;
  // The size has to be read here, before the bytes are moved into the map.
  PacketInFlightInfo info{packet.size(), rtc::TimeMicros(), id};
  if (!network_.EnqueuePacket(info)) {
    ++stats_.queue_dropped;
    if (lost) lost();
    return;
  }
  packets_.emplace(id, Pending{std::move(packet), std::move(receiver), std::move(lost)});
}

void SimulatedPacketPipe::Process() {
  for (const PacketDeliveryInfo& info : network_.DequeueDeliverablePackets(rtc::TimeMicros())) {
    auto it = packets_.find(info.packet_id);
    if (it == packets_.end())
      continue;
    std::vector<uint8_t> packet = std::move(it->second.bytes);
    Receiver receiver = std::move(it->second.receiver);
    std::function<void()> lost = std::move(it->second.lost);
    // Erased before any callback runs, so a callback that sends again finds the map consistent.
    packets_.erase(it);
    if (info.receive_time_us == PacketDeliveryInfo::kNotReceived) {
      ++stats_.lost;
      if (lost) lost();
      continue;
    }
    ++stats_.delivered;
    stats_.delivered_bytes += static_cast<int64_t>(packet.size());
    // The receiver may send through this pipe again; nothing here is held
    // across the call.
    if (receiver)
      receiver(std::move(packet), info.receive_time_us);
    else if (receiver_)
      receiver_(std::move(packet), info.receive_time_us);
  }
}

std::optional<int64_t> SimulatedPacketPipe::TimeUntilNextProcessMs() const {
  std::optional<int64_t> next_us = network_.NextDeliveryTimeUs();
  if (!next_us)
    return std::nullopt;
  const int64_t delta_us = *next_us - rtc::TimeMicros();
  // Rounds up, so 1500 us gives 2 ms; rounding down would wake the caller before the packet is
  // due.
  return delta_us <= 0 ? 0 : (delta_us + 999) / 1000;
}

}  // namespace webrtc
