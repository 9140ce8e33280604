// Feeds a receiver's codec a stream of media and FEC packets cut from the
// input. Records: one flag byte, a sequence number step, a 2-byte length,
// then that many bytes. Flag bit 0: a FEC packet, else a media packet. Bit 2:
// the packet is made by the codec's own encoder (media: the unit of that
// sequence number; FEC: a packet of a block of recent sequence numbers, its
// bytes changed by the record's bytes), so that real blocks get rebuilt.
// Bit 1: a FEC packet names the protected SSRC. Bits 3-7: protection factor.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <vector>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/crs_fec_codec.h"
#include "rtc_base/logging.h"

namespace {

using webrtc::CRsFecCodec;

constexpr uint32_t kFecSsrc = 100;
constexpr uint32_t kMediaSsrc = 200;

rtc::CopyOnWriteBuffer MakeUnit(uint16_t seq_num) {
  std::vector<uint8_t> unit(2 + 12 + (seq_num * 37u) % 300, 0);
  for (size_t i = 0; i < unit.size(); ++i)
    unit[i] = static_cast<uint8_t>(i * 13 + seq_num);
  webrtc::WriteBe16(unit.data(), static_cast<uint16_t>(unit.size() - 2));
  unit[2] = 0x80;
  unit[3] = 96;
  webrtc::WriteBe16(unit.data() + 4, seq_num);
  webrtc::WriteBe32(unit.data() + 10, kMediaSsrc);
  return rtc::CopyOnWriteBuffer(unit.data(), unit.size());
}

std::vector<uint8_t> EncodedFec(CRsFecCodec* encoder, uint16_t last_seq_num,
                                const std::vector<uint8_t>& bytes, int factor) {
  if (bytes.size() < 2)
    return bytes;
  const size_t count = 1 + bytes[0] % 16;
  const uint16_t first = static_cast<uint16_t>(last_seq_num - (bytes[0] >> 4));
  CRsFecCodec::PacketList media;
  for (size_t i = 0; i < count; ++i) {
    auto unit = std::make_unique<webrtc::CRsFecPacket>();
    unit->seq_num = static_cast<uint16_t>(first + i);
    unit->data = MakeUnit(unit->seq_num);
    media.push_back(std::move(unit));
  }
  std::list<webrtc::CRsFecPacket*> fec;
  if (encoder->EncodeFec(media, factor, 0, false, 0, &fec) != 0 || fec.empty())
    return bytes;
  auto it = fec.begin();
  std::advance(it, bytes[1] % fec.size());
  std::vector<uint8_t> payload((*it)->data.cdata(), (*it)->data.cdata() + (*it)->data.size());
  for (size_t i = 2; i < bytes.size() && i - 2 < payload.size(); ++i)
    payload[i - 2] ^= bytes[i];
  return payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtc::LogMessage::LogToDebug(rtc::LS_NONE);
  static CRsFecCodec* encoder = CRsFecCodec::Create(kFecSsrc, kMediaSsrc, true).release();
  auto decoder = CRsFecCodec::Create(kFecSsrc, kMediaSsrc, false);
  CRsFecCodec::RecoveredPacketList recovered;
  uint16_t media_seq = 0;
  uint16_t fec_seq = 0;
  size_t pos = 0;
  for (int record = 0; record < 512 && pos + 4 <= size; ++record) {
    const uint8_t flags = data[pos];
    const uint8_t step = data[pos + 1];
    const size_t length = webrtc::ReadBe16(data + pos + 2);
    pos += 4;
    const size_t take = length < size - pos ? length : size - pos;
    std::vector<uint8_t> bytes(data + pos, data + pos + take);
    pos += take;

    webrtc::CRsFecReceivedPacket packet;
    packet.is_fec = flags & 1;
    if (packet.is_fec) {
      fec_seq = static_cast<uint16_t>(fec_seq + step);
      packet.ssrc = kFecSsrc;
      packet.seq_num = fec_seq;
      if (flags & 4)
        bytes = EncodedFec(encoder, media_seq, bytes, (flags >> 3) * 8);
      if ((flags & 2) && bytes.size() >= 4)
        webrtc::WriteBe32(bytes.data(), kMediaSsrc);
      packet.data = rtc::CopyOnWriteBuffer(bytes.data(), bytes.size());
    } else {
      media_seq = static_cast<uint16_t>(media_seq + step);
      packet.ssrc = kMediaSsrc;
      packet.seq_num = media_seq;
      packet.data = (flags & 4) ? MakeUnit(media_seq)
                                : rtc::CopyOnWriteBuffer(bytes.data(), bytes.size());
    }
    decoder->DecodeFec(packet, &recovered);
    if (recovered.size() > webrtc::kCRsFecMaxRecoveredPackets)
      __builtin_trap();
    for (const auto& held : recovered) {
      if (!held->was_recovered)
        continue;
      const rtc::CopyOnWriteBuffer& unit = held->data;
      // A rebuilt packet is a whole RTP packet of the protected stream.
      if (unit.size() < 14 || unit.size() > webrtc::kCRsFecBlockSize ||
          webrtc::ReadBe16(unit.cdata()) + 2u != unit.size() ||
          webrtc::ReadBe32(unit.cdata() + 10) != kMediaSsrc ||
          webrtc::ReadBe16(unit.cdata() + 4) != held->seq_num) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
