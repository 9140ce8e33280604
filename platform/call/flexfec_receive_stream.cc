/*
 * Reports the counters of a FEC receive stream as compact JSON and judges whether a configuration
 * can be used. Both JSON forms start from the same checked object, so an inconsistent snapshot
 * turns to zeros in each of them; each then adds its own keys before the object is written as
 * text.
 */
#include "call/flexfec_receive_stream.h"

#include <json/json.h>

namespace webrtc {
namespace {

struct CheckedCounts {
  uint64_t media = 0;
  uint64_t fec = 0;
  uint64_t recovered = 0;
};

// Media packets are the packets that are not FEC; counts that cannot be
// right are not reported.
CheckedCounts Checked(const FlexfecReceiveStream::Stats& stats) {
  CheckedCounts counts;
  // The counters are unsigned, so the subtraction below would wrap: 10 packets with 20 FEC packets
  // would give a number near 2^64. Equal counts pass and give 0 media packets.
  if (stats.num_fec_packets > stats.num_packets)
    return counts;
  counts.media = stats.num_packets - stats.num_fec_packets;
  counts.fec = stats.num_fec_packets;
  counts.recovered = stats.num_recovered_packets;
  return counts;
}

Json::Value CountsJson(const FlexfecReceiveStream::Stats& stats, bool enabled) {
  const CheckedCounts counts = Checked(stats);
  Json::Value json(Json::objectValue);
  json["enable"] = enabled;
  json["numPackets"] = Json::UInt64(counts.media);
  json["numFecPackets"] = Json::UInt64(counts.fec);
  json["numRecoveredPackets"] = Json::UInt64(counts.recovered);
  return json;
}

std::string Compact(const Json::Value& json) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, json);
}

}  // namespace

std::string FlexfecReceiveStream::Stats::ToVideoJson(uint32_t ssrc, bool enabled) const {
  Json::Value json = CountsJson(*this, enabled);
  json["ssrc"] = Json::UInt(ssrc);
  return Compact(json);
}

std::string FlexfecReceiveStream::Stats::ToVoiceJson(bool enabled) const {
  Json::Value json = CountsJson(*this, enabled);
  // A double, so that it is written as 0.0; an integer would come out as 0.
  json["numFecRecoveredRate"] = 0.0;
  json["numFecPacketsInterval"] = 0;
  json["numFecRecoveredInterval"] = 0;
  return Compact(json);
}

bool FlexfecReceiveStream::Config::IsCompleteAndEnabled() const {
  // The size test stands before the element tests, so the first element is not read from an empty
  // list.
  return payload_type >= 0 && payload_type <= 127 && remote_ssrc != 0 &&
         protected_media_ssrcs.size() == 1 && protected_media_ssrcs[0] != 0 &&
         protected_media_ssrcs[0] != remote_ssrc &&
         (fec_kind == kFecKindFlexfec || fec_kind == kFecKindCrsfec);
}

}  // namespace webrtc
