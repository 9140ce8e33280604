#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"

#include <algorithm>

#include "rtc_base/logging.h"

namespace webrtc {
namespace rtcp {
namespace {

constexpr size_t kChunkLength = 2;
constexpr size_t kRunLengthMax = 0x1FFF;
constexpr size_t kOneBitCapacity = 14;
constexpr size_t kTwoBitCapacity = 7;
// Shortest run worth a run-length chunk instead of a status vector.
constexpr size_t kMinRunForRunLength = 8;

}  // namespace

void TransportFeedback::SetBase(uint16_t base_sequence, int64_t ref_timestamp_us) {
  base_sequence_ = base_sequence;
  int64_t ticks = ref_timestamp_us / kBaseScaleFactorUs;
  if (ref_timestamp_us < 0 && ref_timestamp_us % kBaseScaleFactorUs != 0)
    --ticks;
  // The field wraps; keep the low 24 bits as a signed value.
  ticks &= 0xFFFFFF;
  reference_time_ = static_cast<int32_t>(ticks >= 0x800000 ? ticks - 0x1000000 : ticks);
  last_timestamp_us_ = GetBaseTimeUs();
  status_count_ = 0;
  symbols_.clear();
  received_packets_.clear();
}

int64_t TransportFeedback::GetBaseTimeUs() const {
  return static_cast<int64_t>(reference_time_) * kBaseScaleFactorUs;
}

bool TransportFeedback::AddReceivedPacket(uint16_t sequence_number, int64_t timestamp_us) {
  const uint16_t expected = static_cast<uint16_t>(base_sequence_ + status_count_);
  const uint16_t gap = static_cast<uint16_t>(sequence_number - expected);
  if (gap >= 0x8000) {
    RTC_LOG(LS_WARNING) << "Transport feedback: packet " << sequence_number << " out of order";
    return false;
  }
  if (status_count_ + gap + 1 > kMaxReportedPackets)
    return false;
  int64_t delta_us = timestamp_us - last_timestamp_us_;
  int64_t ticks = delta_us >= 0 ? (delta_us + kDeltaScaleFactorUs / 2) / kDeltaScaleFactorUs
                                : -((-delta_us + kDeltaScaleFactorUs / 2) / kDeltaScaleFactorUs);
  if (ticks < INT16_MIN || ticks > INT16_MAX) {
    RTC_LOG(LS_WARNING) << "Transport feedback: delta of " << delta_us << " us does not fit";
    return false;
  }
  symbols_.insert(symbols_.end(), gap, kNotReceived);
  symbols_.push_back(ticks >= 0 && ticks <= 0xFF ? kSmallDelta : kLargeDelta);
  status_count_ += gap + 1u;
  received_packets_.push_back(ReceivedPacket{sequence_number, static_cast<int16_t>(ticks)});
  // Follow the quantised time so rounding does not add up.
  last_timestamp_us_ += ticks * kDeltaScaleFactorUs;
  return true;
}

std::vector<int64_t> TransportFeedback::GetReceiveTimesUs() const {
  std::vector<int64_t> times;
  int64_t t = GetBaseTimeUs();
  for (const ReceivedPacket& p : received_packets_) {
    t += p.delta_us();
    times.push_back(t);
  }
  return times;
}

bool TransportFeedback::Parse(const CommonHeader& packet) {
  const uint8_t* p = packet.payload();
  const size_t size = packet.payload_size_bytes();
  if (size < kCommonFeedbackLength + kFixedFieldsLength) {
    RTC_LOG(LS_WARNING) << "Transport feedback of " << size << " bytes is too short";
    return false;
  }
  const uint16_t base = ReadBe16(p + 8);
  const size_t count = ReadBe16(p + 10);
  const int32_t reference = ReadSignedBe24(p + 12);
  const uint8_t feedback_sequence = p[15];
  if (count == 0) {
    RTC_LOG(LS_WARNING) << "Transport feedback reports no packets";
    return false;
  }
  std::vector<uint8_t> symbols;
  symbols.reserve(count);
  size_t at = kCommonFeedbackLength + kFixedFieldsLength;
  while (symbols.size() < count) {
    if (at + kChunkLength > size) {
      RTC_LOG(LS_WARNING) << "Transport feedback: chunks end after " << symbols.size() << " of "
                          << count << " statuses";
      return false;
    }
    const uint16_t chunk = ReadBe16(p + at);
    at += kChunkLength;
    const size_t left = count - symbols.size();
    if ((chunk & 0x8000) == 0) {
      const uint8_t symbol = (chunk >> 13) & 0x03;
      if (symbol == kReserved) {
        RTC_LOG(LS_WARNING) << "Transport feedback: reserved status in a run";
        return false;
      }
      symbols.insert(symbols.end(), std::min<size_t>(chunk & kRunLengthMax, left), symbol);
    } else if ((chunk & 0x4000) == 0) {
      for (size_t i = 0; i < kOneBitCapacity && i < left; ++i)
        symbols.push_back((chunk >> (kOneBitCapacity - 1 - i)) & 0x01);
    } else {
      for (size_t i = 0; i < kTwoBitCapacity && i < left; ++i) {
        const uint8_t symbol = (chunk >> (2 * (kTwoBitCapacity - 1 - i))) & 0x03;
        if (symbol == kReserved) {
          RTC_LOG(LS_WARNING) << "Transport feedback: reserved status in a vector";
          return false;
        }
        symbols.push_back(symbol);
      }
    }
  }
  std::vector<ReceivedPacket> received;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const uint16_t seq = static_cast<uint16_t>(base + i);
    if (symbols[i] == kSmallDelta) {
      if (at + 1 > size) {
        RTC_LOG(LS_WARNING) << "Transport feedback: deltas cut short";
        return false;
      }
      received.push_back(ReceivedPacket{seq, static_cast<int16_t>(p[at])});
      at += 1;
    } else if (symbols[i] == kLargeDelta) {
      if (at + 2 > size) {
        RTC_LOG(LS_WARNING) << "Transport feedback: deltas cut short";
        return false;
      }
      received.push_back(ReceivedPacket{seq, static_cast<int16_t>(ReadBe16(p + at))});
      at += 2;
    }
  }
  ParseCommonFeedback(p);
  base_sequence_ = base;
  status_count_ = count;
  reference_time_ = reference;
  feedback_sequence_ = feedback_sequence;
  symbols_ = std::move(symbols);
  received_packets_ = std::move(received);
  last_timestamp_us_ = GetBaseTimeUs();
  for (const ReceivedPacket& r : received_packets_)
    last_timestamp_us_ += r.delta_us();
  return true;
}

std::vector<uint16_t> TransportFeedback::EncodeChunks() const {
  std::vector<uint16_t> chunks;
  size_t i = 0;
  while (i < symbols_.size()) {
    size_t run = 1;
    while (i + run < symbols_.size() && symbols_[i + run] == symbols_[i] && run < kRunLengthMax)
      ++run;
    if (run >= kMinRunForRunLength || i + run == symbols_.size()) {
      chunks.push_back(static_cast<uint16_t>(symbols_[i] << 13 | run));
      i += run;
      continue;
    }
    bool one_bit = true;
    for (size_t k = i; k < i + kOneBitCapacity && k < symbols_.size(); ++k)
      one_bit &= symbols_[k] != kLargeDelta;
    uint16_t chunk;
    if (one_bit) {
      chunk = 0x8000;
      for (size_t k = 0; k < kOneBitCapacity && i + k < symbols_.size(); ++k)
        chunk |= static_cast<uint16_t>(symbols_[i + k] << (kOneBitCapacity - 1 - k));
      i += kOneBitCapacity;
    } else {
      chunk = 0xC000;
      for (size_t k = 0; k < kTwoBitCapacity && i + k < symbols_.size(); ++k)
        chunk |= static_cast<uint16_t>(symbols_[i + k] << (2 * (kTwoBitCapacity - 1 - k)));
      i += kTwoBitCapacity;
    }
    chunks.push_back(chunk);
  }
  return chunks;
}

size_t TransportFeedback::DeltaBytes() const {
  size_t bytes = 0;
  for (uint8_t s : symbols_)
    bytes += s == kSmallDelta ? 1 : s == kLargeDelta ? 2 : 0;
  return bytes;
}

size_t TransportFeedback::BlockLength() const {
  size_t length = CommonHeader::kHeaderSizeBytes + kCommonFeedbackLength + kFixedFieldsLength +
                  EncodeChunks().size() * kChunkLength + DeltaBytes();
  return (length + 3) / 4 * 4;
}

void TransportFeedback::Serialize(std::vector<uint8_t>* out) const {
  const std::vector<uint16_t> chunks = EncodeChunks();
  const size_t unpadded = CommonHeader::kHeaderSizeBytes + kCommonFeedbackLength +
                          kFixedFieldsLength + chunks.size() * kChunkLength + DeltaBytes();
  const size_t length = (unpadded + 3) / 4 * 4;
  uint8_t* start = Append(out, length);
  uint8_t* p = WriteHeaderAndCommonFeedback(kFeedbackMessageType, kRtpfbType, start);
  WriteBe16(p, base_sequence_);
  WriteBe16(p + 2, static_cast<uint16_t>(status_count_));
  WriteBe24(p + 4, static_cast<uint32_t>(reference_time_) & 0xFFFFFF);
  p[7] = feedback_sequence_;
  p += kFixedFieldsLength;
  for (uint16_t chunk : chunks) {
    WriteBe16(p, chunk);
    p += kChunkLength;
  }
  // The statuses decide each delta's width, as the reader will take it.
  size_t next = 0;
  for (uint8_t symbol : symbols_) {
    if (symbol == kNotReceived || next >= received_packets_.size())
      continue;
    const ReceivedPacket& r = received_packets_[next++];
    if (symbol == kSmallDelta) {
      *p++ = static_cast<uint8_t>(r.delta_ticks);
    } else {
      WriteBe16(p, static_cast<uint16_t>(r.delta_ticks));
      p += 2;
    }
  }
  // RTCP padding: the last byte counts the padding bytes.
  if (length > unpadded) {
    start[0] |= 0x20;
    start[length - 1] = static_cast<uint8_t>(length - unpadded);
  }
}

}  // namespace rtcp
}  // namespace webrtc
