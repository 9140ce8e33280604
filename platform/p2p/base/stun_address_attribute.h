#ifndef P2P_BASE_STUN_ADDRESS_ATTRIBUTE_H_
#define P2P_BASE_STUN_ADDRESS_ATTRIBUTE_H_

#include "p2p/base/stun_attribute.h"
#include "rtc_base/socket_address.h"

namespace cricket {

// MAPPED-ADDRESS: family, port and an IPv4 or IPv6 address.
class StunAddressAttribute : public StunAttribute {
 public:
  explicit StunAddressAttribute(uint16_t type) : StunAttribute(type) {}
  StunAddressAttribute(uint16_t type, const rtc::SocketAddress& addr)
      : StunAttribute(type), address_(addr) {}

  const rtc::SocketAddress& GetAddress() const { return address_; }
  void SetAddress(const rtc::SocketAddress& addr) { address_ = addr; }

  StunAttributeValueType value_type() const override { return STUN_VALUE_ADDRESS; }
  size_t length() const override;
  bool Read(const uint8_t* data, size_t size, const StunMessage& owner) override;
  void Write(std::string* out, const StunMessage& owner) const override;
  std::unique_ptr<StunAttribute> Clone() const override;

 protected:
  // The bytes XORed into the port and the address; zero for the plain form.
  virtual void Mask(const StunMessage& owner, uint8_t mask[18]) const;

  rtc::SocketAddress address_;
};

// XOR-MAPPED-ADDRESS: the same, XORed with the magic cookie and, for IPv6,
// the transaction id, so that middleboxes do not rewrite it.
class StunXorAddressAttribute : public StunAddressAttribute {
 public:
  explicit StunXorAddressAttribute(uint16_t type) : StunAddressAttribute(type) {}
  StunXorAddressAttribute(uint16_t type, const rtc::SocketAddress& addr)
      : StunAddressAttribute(type, addr) {}
  StunAttributeValueType value_type() const override { return STUN_VALUE_XOR_ADDRESS; }
  std::unique_ptr<StunAttribute> Clone() const override;

 protected:
  void Mask(const StunMessage& owner, uint8_t mask[18]) const override;
};

}  // namespace cricket

#endif  // P2P_BASE_STUN_ADDRESS_ATTRIBUTE_H_
