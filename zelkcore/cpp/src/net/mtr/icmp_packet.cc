#include "net/mtr/icmp_packet.h"

namespace zelk {
namespace {

uint16_t ReadBigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void WriteBigEndian16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value & 0xFF);
}

uint8_t EchoRequestType(IpFamily family) {
  return family == IpFamily::kV4 ? kIcmpEchoRequest : kIcmpv6EchoRequest;
}

uint8_t EchoReplyType(IpFamily family) {
  return family == IpFamily::kV4 ? kIcmpEchoReply : kIcmpv6EchoReply;
}

// Identifier and sequence of an ICMP echo message of the given type.
IcmpParseStatus ReadEcho(const uint8_t* icmp,
                         size_t len,
                         uint8_t want_type,
                         uint16_t identifier,
                         uint16_t* sequence) {
  if (len < kIcmpHeaderSize)
    return IcmpParseStatus::kTooShort;
  if (icmp[0] != want_type || icmp[1] != 0)
    return IcmpParseStatus::kNotEchoReply;
  if (ReadBigEndian16(icmp + 4) != identifier)
    return IcmpParseStatus::kWrongIdentifier;
  *sequence = ReadBigEndian16(icmp + 6);
  return IcmpParseStatus::kOk;
}

// Skips the IPv4 header at `*data`; kOk when one holding ICMP was there.
IcmpParseStatus SkipIpv4Header(const uint8_t** data, size_t* len) {
  if (*len < kIpv4MinHeaderSize)
    return IcmpParseStatus::kTooShort;
  const uint8_t* p = *data;
  size_t header_len = static_cast<size_t>(p[0] & 0x0F) * 4;
  if ((p[0] >> 4) != 4 || header_len < kIpv4MinHeaderSize)
    return IcmpParseStatus::kBadIpHeader;
  if (*len < header_len)
    return IcmpParseStatus::kTooShort;
  if (p[9] != 1)  // protocol: ICMP
    return IcmpParseStatus::kBadIpHeader;
  *data += header_len;
  *len -= header_len;
  return IcmpParseStatus::kOk;
}

// Skips an IPv6 header whose next header is ICMPv6 (a probe of ours carries
// no extension headers).
IcmpParseStatus SkipIpv6Header(const uint8_t** data, size_t* len) {
  if (*len < kIpv6HeaderSize)
    return IcmpParseStatus::kTooShort;
  if (((*data)[0] >> 4) != 6 || (*data)[6] != 58)
    return IcmpParseStatus::kBadIpHeader;
  *data += kIpv6HeaderSize;
  *len -= kIpv6HeaderSize;
  return IcmpParseStatus::kOk;
}

bool IsRouteError(IpFamily family, uint8_t type) {
  if (family == IpFamily::kV6)
    return type < kIcmpv6FirstInformational;
  return type == kIcmpUnreachable || type == kIcmpTimeExceeded ||
         type == kIcmpParameterProblem;
}

}  // namespace

const char* IcmpParseStatusName(IcmpParseStatus status) {
  switch (status) {
    case IcmpParseStatus::kOk:
      return "ok";
    case IcmpParseStatus::kTooShort:
      return "too short";
    case IcmpParseStatus::kBadIpHeader:
      return "bad ip header";
    case IcmpParseStatus::kNotEchoReply:
      return "not an echo reply";
    case IcmpParseStatus::kWrongIdentifier:
      return "wrong identifier";
    case IcmpParseStatus::kIgnoredError:
      return "ignored error";
  }
  return "unknown";
}

uint16_t InternetChecksum(const uint8_t* data, size_t len) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < len; i += 2)
    sum += ReadBigEndian16(data + i);
  if (i < len)
    sum += static_cast<uint32_t>(data[i]) << 8;  // odd byte, zero padded
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFF);
}

std::vector<uint8_t> BuildEchoRequest(IpFamily family,
                                      uint16_t identifier,
                                      uint16_t sequence,
                                      size_t size) {
  std::vector<uint8_t> packet(size < kIcmpHeaderSize ? kIcmpHeaderSize : size);
  packet[0] = EchoRequestType(family);
  packet[1] = 0;
  WriteBigEndian16(&packet[4], identifier);
  WriteBigEndian16(&packet[6], sequence);
  for (size_t i = kIcmpHeaderSize; i < packet.size(); ++i)
    packet[i] = static_cast<uint8_t>((i & 0x3F) | 0x40);
  if (family == IpFamily::kV4) {
    uint16_t checksum = InternetChecksum(packet.data(), packet.size());
    // 0 and 0xFFFF are the same value in one's complement; 0 on the wire
    // reads as "no checksum" to some stacks.
    WriteBigEndian16(&packet[2], checksum == 0 ? 0xFFFF : checksum);
  }
  return packet;
}

IcmpParseStatus ParseEchoReply(IpFamily family,
                               const uint8_t* data,
                               size_t len,
                               uint16_t identifier,
                               uint16_t* sequence) {
  if (len == 0)
    return IcmpParseStatus::kTooShort;
  if (family == IpFamily::kV4 && (data[0] >> 4) == 4) {
    // An IPv4 header in front. No ICMP type has 4 in its high nibble that an
    // echo reply could be confused with, so the version nibble is decisive.
    IcmpParseStatus status = SkipIpv4Header(&data, &len);
    if (status != IcmpParseStatus::kOk)
      return status;
  }
  return ReadEcho(data, len, EchoReplyType(family), identifier, sequence);
}

IcmpParseStatus ParseErrorQueueEntry(IpFamily family,
                                     uint8_t origin,
                                     uint8_t type,
                                     const uint8_t* data,
                                     size_t len,
                                     uint16_t identifier,
                                     uint16_t* sequence) {
  uint8_t want_origin =
      family == IpFamily::kV4 ? kErrOriginIcmp : kErrOriginIcmp6;
  if (origin != want_origin)
    return IcmpParseStatus::kIgnoredError;  // local errors, timestamps, ...
  if (family == IpFamily::kV4 &&
      (type == kIcmpSourceQuench || type == kIcmpRedirect))
    return IcmpParseStatus::kIgnoredError;
  IcmpParseStatus status =
      ReadEcho(data, len, EchoRequestType(family), identifier, sequence);
  // A quoted packet that is not our echo request is not one of our probes.
  return status == IcmpParseStatus::kNotEchoReply
             ? IcmpParseStatus::kWrongIdentifier
             : status;
}

IcmpParseStatus ParseRawIcmp(IpFamily family,
                             const uint8_t* data,
                             size_t len,
                             uint16_t identifier,
                             uint16_t* sequence,
                             bool* from_destination) {
  const bool v4 = family == IpFamily::kV4;
  if (v4) {
    IcmpParseStatus status = SkipIpv4Header(&data, &len);
    if (status != IcmpParseStatus::kOk)
      return status;
  }
  if (len < kIcmpHeaderSize)
    return IcmpParseStatus::kTooShort;
  const uint8_t type = data[0];
  if (type == EchoReplyType(family)) {
    IcmpParseStatus status =
        ReadEcho(data, len, type, identifier, sequence);
    if (status == IcmpParseStatus::kOk)
      *from_destination = true;
    return status;
  }
  if (!IsRouteError(family, type))
    return IcmpParseStatus::kNotEchoReply;  // echo requests, neighbours, ...
  // The error's own header, then the probe as it left: IP header and our
  // echo request.
  const uint8_t* quoted = data + kIcmpHeaderSize;
  size_t quoted_len = len - kIcmpHeaderSize;
  IcmpParseStatus status = v4 ? SkipIpv4Header(&quoted, &quoted_len)
                              : SkipIpv6Header(&quoted, &quoted_len);
  if (status != IcmpParseStatus::kOk)
    return status;
  status = ReadEcho(quoted, quoted_len, EchoRequestType(family), identifier,
                    sequence);
  if (status == IcmpParseStatus::kNotEchoReply)
    return IcmpParseStatus::kWrongIdentifier;  // quotes someone else's packet
  if (status == IcmpParseStatus::kOk)
    *from_destination = false;
  return status;
}

}  // namespace zelk
