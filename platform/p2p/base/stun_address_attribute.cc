#include "p2p/base/stun_address_attribute.h"

#include <cstring>

#include "p2p/base/stun_message.h"

namespace cricket {

namespace {
constexpr uint8_t kFamilyIPv4 = 0x01;
constexpr uint8_t kFamilyIPv6 = 0x02;
}  // namespace

size_t StunAddressAttribute::length() const {
  return address_.family() == AF_INET6 ? 20 : 8;
}

void StunAddressAttribute::Mask(const StunMessage&, uint8_t mask[18]) const {
  std::memset(mask, 0, 18);
}

bool StunAddressAttribute::Read(const uint8_t* data, size_t size, const StunMessage& owner) {
  if (size < 4) return false;
  uint8_t mask[18];
  Mask(owner, mask);
  uint8_t family = data[1];
  int port = ((data[2] ^ mask[0]) << 8) | (data[3] ^ mask[1]);
  if (family == kFamilyIPv4) {
    if (size != 8) return false;
    in_addr a;
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = data[4 + i] ^ mask[2 + i];
    std::memcpy(&a, b, 4);
    address_ = rtc::SocketAddress(rtc::IPAddress(a), port);
    return true;
  }
  if (family == kFamilyIPv6) {
    if (size != 20) return false;
    in6_addr a;
    uint8_t b[16];
    for (int i = 0; i < 16; ++i) b[i] = data[4 + i] ^ mask[2 + i];
    std::memcpy(&a, b, 16);
    address_ = rtc::SocketAddress(rtc::IPAddress(a), port);
    return true;
  }
  return false;
}

void StunAddressAttribute::Write(std::string* out, const StunMessage& owner) const {
  uint8_t mask[18];
  Mask(owner, mask);
  bool v6 = address_.family() == AF_INET6;
  out->push_back(0);
  out->push_back(static_cast<char>(v6 ? kFamilyIPv6 : kFamilyIPv4));
  uint16_t port = static_cast<uint16_t>(address_.port());
  out->push_back(static_cast<char>((port >> 8) ^ mask[0]));
  out->push_back(static_cast<char>((port & 0xFF) ^ mask[1]));
  uint8_t b[16] = {0};
  size_t n = v6 ? 16 : 4;
  if (v6) {
    in6_addr a = address_.ipaddr().ipv6_address();
    std::memcpy(b, &a, 16);
  } else {
    in_addr a = address_.ipaddr().ipv4_address();
    std::memcpy(b, &a, 4);
  }
  for (size_t i = 0; i < n; ++i) out->push_back(static_cast<char>(b[i] ^ mask[2 + i]));
}

std::unique_ptr<StunAttribute> StunAddressAttribute::Clone() const {
  return std::make_unique<StunAddressAttribute>(*this);
}

void StunXorAddressAttribute::Mask(const StunMessage& owner, uint8_t mask[18]) const {
  // Port: the cookie's top 16 bits; address: the cookie, then the
  // transaction id (IPv6 only).
  const uint8_t cookie[4] = {0x21, 0x12, 0xA4, 0x42};
  mask[0] = cookie[0];
  mask[1] = cookie[1];
  std::memcpy(mask + 2, cookie, 4);
  const std::string& tid = owner.transaction_id();
  for (size_t i = 0; i < 12; ++i) {
    mask[6 + i] = i < tid.size() ? static_cast<uint8_t>(tid[i]) : 0;
  }
}

std::unique_ptr<StunAttribute> StunXorAddressAttribute::Clone() const {
  return std::make_unique<StunXorAddressAttribute>(*this);
}

}  // namespace cricket
