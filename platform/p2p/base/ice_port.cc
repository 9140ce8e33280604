#include "p2p/base/ice_port.h"

#include "rtc_base/time_utils.h"

namespace cricket {

IcePort::~IcePort() = default;

int IcePort::SendTo(const void* data, size_t len, const rtc::SocketAddress& addr) {
  if (!link_) return SendToSocket(data, len, addr);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::weak_ptr<int> alive = alive_;
  link_(/*outgoing=*/true, std::vector<uint8_t>(bytes, bytes + len),
        [this, alive, addr](std::vector<uint8_t> packet) {
          if (alive.lock()) SendToSocket(packet.data(), packet.size(), addr);
        });
  return static_cast<int>(len);
}

void IcePort::DeliverPacket(const char* data, size_t len, const rtc::SocketAddress& from,
                            int64_t packet_time_us) {
  if (!link_) {
    SignalReadPacket(this, data, len, from, packet_time_us);
    return;
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  std::weak_ptr<int> alive = alive_;
  link_(/*outgoing=*/false, std::vector<uint8_t>(bytes, bytes + len),
        [this, alive, from](std::vector<uint8_t> packet) {
          if (!alive.lock()) return;
          SignalReadPacket(this, reinterpret_cast<const char*>(packet.data()), packet.size(), from,
                           rtc::TimeMicros());
        });
}

}  // namespace cricket
