/*
 * Turns two cumulative snapshots into per-interval values written to the newer one.
 * ComputeStatsRates first averages the audio levels and reads the FEC JSON texts, which needs no
 * predecessor; then it subtracts the previous counters and derives bitrates, packet rates, loss
 * percentages and FEC ratios. The previous snapshot has to have gone through the same function,
 * since its parsed FEC entries, not its texts, are compared with the new ones. Parsing appends
 * entries, so a second pass over one snapshot would add them again.
 */
#include "sdk/zcore_control/bean/mrl_stats_rates.h"

#include <algorithm>
#include <string>

#include "base/json_helpers.h"

namespace zelk {
namespace {

using Name = webrtc::StatsValueName;

// A counter that went back counts as no change: 1000 after 900000 gives 0, not -899000.
int64_t Diff(int64_t cur, int64_t prev) { return std::max<int64_t>(cur - prev, 0); }

// A name missing on either side reads as 0, so a counter that first appears in `cur` contributes
// its full value to this interval.
int64_t CounterDiff(const MrlMediaCounters& cur, const MrlMediaCounters& prev,
                    const char* name) {
  return Diff(cur.Int(name), prev.Int(name));
}

// Integer percentage, capped: more losses reported than packets counted
// (the two come from different reports) still read 100.
double Percent(int64_t part, int64_t whole) {
  // `whole` must not be 0, which the callers check. The division drops the fraction before the cap
  // applies: 7 of 107 gives 6, and 30 of 20 gives 150, cut to 100.
  return static_cast<double>(std::min<int64_t>(part * 100 / whole, 100));
}

int64_t Int(const Json::Value& v, const char* key) {
  int64_t n = 0;
  GetInt64FromJsonObject(v, key, &n);
  return n;
}

bool Bool(const Json::Value& v, const char* key) {
  bool b = false;
  GetBoolFromJsonObject(v, key, &b);
  return b;
}

// Expects an array with one object per substream. Empty or malformed text leaves `out` as it was,
// and an element that isn't an object is passed over without losing the rest.
void ParseSendFec(const std::string& text, std::vector<MrlFecSendEntry>* out) {
  Json::Value array;
  if (text.empty() || !ParseJson(text, &array) || !array.isArray()) return;
  for (const Json::Value& v : array) {
    if (!v.isObject()) continue;
    MrlFecSendEntry e;
    e.ssrc = Int(v, "ssrc");
    e.stream_type = Int(v, "streamType");
    e.enable = Bool(v, "enable");
    e.num_packets = Int(v, "numPackets");
    e.num_fec_packets = Int(v, "numFecPackets");
    out->push_back(e);
  }
}

// The receiving side's text holds a single object, so a call adds at most one entry.
void ParseRecvFec(const std::string& text, std::vector<MrlFecRecvEntry>* out) {
  Json::Value v;
  if (text.empty() || !ParseJson(text, &v) || !v.isObject()) return;
  MrlFecRecvEntry e;
  e.ssrc = Int(v, "ssrc");
  e.enable = Bool(v, "enable");
  e.num_packets = Int(v, "numPackets");
  e.num_fec_packets = Int(v, "numFecPackets");
  e.num_recovered_packets = Int(v, "numRecoveredPackets");
  out->push_back(e);
}

void SendFecIntervals(const std::vector<MrlFecSendEntry>& prev,
                      std::vector<MrlFecSendEntry>* cur) {
  for (MrlFecSendEntry& c : *cur) {
    for (const MrlFecSendEntry& p : prev) {
      // Entries are paired by SSRC, not by position, because their order may differ between
      // snapshots. A substream without an earlier entry keeps zero intervals.
      if (p.ssrc != c.ssrc) continue;
      c.num_packets_interval = c.num_packets - p.num_packets;
      c.num_fec_packets_interval = c.num_fec_packets - p.num_fec_packets;
      const int64_t sum = c.num_packets_interval + c.num_fec_packets_interval;
      // Integer division cuts the share to two decimals: intervals of 90 and 10 give 10 * 100 /
      // 100 = 10, stored as 0.1. The differences aren't clamped, so a zero or negative sum has to
      // be turned into rate 0.
      c.redundancy_rate =
          sum >= 1 ? static_cast<double>(c.num_fec_packets_interval * 100 / sum) / 100 : 0;
    }
  }
}

void RecvFecIntervals(const std::vector<MrlFecRecvEntry>& prev,
                      std::vector<MrlFecRecvEntry>* cur) {
  for (MrlFecRecvEntry& c : *cur) {
    for (const MrlFecRecvEntry& p : prev) {
      c.num_fec_packets_interval = c.num_fec_packets - p.num_fec_packets;
      c.num_fec_recovered_interval = c.num_recovered_packets - p.num_recovered_packets;
      // With 30 new FEC packets and 7 recoveries, 700 / 30 is cut to 23 and stored as 0.23.
      c.recovered_rate =
          c.num_fec_packets_interval != 0
              ? static_cast<double>(c.num_fec_recovered_interval * 100 /
                                    c.num_fec_packets_interval) / 100
              : 0;
    }
  }
}

}  // namespace

void ComputeStatsRates(const MrlStatsSnapshot* prev, MrlStatsSnapshot* cur) {
  if (!cur->audio_levels.empty()) {
    double sum = 0;
    for (double l : cur->audio_levels) sum += l;
    cur->audio_level = sum / static_cast<double>(cur->audio_levels.size());
    cur->audio_levels.clear();
  }
  // Reading the texts before the `prev` check gives even a first snapshot the entries that its
  // successor is compared with.
  if (cur->push) {
    ParseSendFec(cur->qos.send_fec_text, &cur->qos.send_fec);
  } else {
    ParseRecvFec(cur->qos.video_recv_fec_text, &cur->qos.video_recv_fec);
    ParseRecvFec(cur->qos.audio_recv_fec_text, &cur->qos.audio_recv_fec);
  }
  if (!prev) return;

  const int64_t elapsed_ms = cur->received_ms - prev->received_ms;
  const MrlMediaCounters& a = cur->audio;
  const MrlMediaCounters& pa = prev->audio;
  const MrlMediaCounters& v = cur->video;
  const MrlMediaCounters& pv = prev->video;

  // Equal or reversed arrival times leave the bitrates at their defaults instead of dividing by
  // zero or a negative time.
  if (elapsed_ms > 0) {
    const double ms = static_cast<double>(elapsed_ms);
    const int64_t audio_sent = CounterDiff(a, pa, Name::kBytesSent);
    const int64_t video_sent = CounterDiff(v, pv, Name::kBytesSent);
    const int64_t audio_recv = CounterDiff(a, pa, Name::kBytesReceived);
    const int64_t video_recv = CounterDiff(v, pv, Name::kBytesReceived);
    // Bytes times 8 per millisecond is kbit/s.
    cur->bitrate.upload = static_cast<double>((audio_sent + video_sent) * 8) / ms;
    cur->bitrate.download = static_cast<double>((audio_recv + video_recv) * 8) / ms;
    cur->bitrate.audio_upload = static_cast<double>(audio_sent * 8) / ms;
    cur->bitrate.audio_download = static_cast<double>(audio_recv * 8) / ms;
    cur->bitrate.video_upload = static_cast<double>(video_sent * 8) / ms;
    cur->bitrate.video_download = static_cast<double>(video_recv * 8) / ms;
  }
  for (MrlMediaCounters* m : {&cur->audio, &cur->video}) {
    const MrlMediaCounters& p = m == &cur->audio ? pa : pv;
    int64_t sent = 0, recv = 0;
    if (elapsed_ms > 0) {
      sent = CounterDiff(*m, p, Name::kPacketsSent) * 1000 / elapsed_ms;
      recv = CounterDiff(*m, p, Name::kPacketsReceived) * 1000 / elapsed_ms;
    }
    // Written even when 0, so both names exist after a comparison. The rate is a whole number: 95
    // packets in 2000 ms give 47.
    m->reals[kSentPacketRate] = static_cast<double>(sent);
    m->reals[kRecvPacketRate] = static_cast<double>(recv);
  }

  const MrlStatsPacketLoss& pl = prev->packet_loss;
  MrlStatsPacketLoss& l = cur->packet_loss;
  const int64_t as = Diff(l.audio_send_lost, pl.audio_send_lost);
  const int64_t ar = Diff(l.audio_recv_lost, pl.audio_recv_lost);
  const int64_t vs = Diff(l.video_send_lost, pl.video_send_lost);
  const int64_t vr = Diff(l.video_recv_lost, pl.video_recv_lost);
  const int64_t ma = CounterDiff(a, pa, Name::kZelkMediaPacketsSent);
  const int64_t mv = CounterDiff(v, pv, Name::kZelkMediaPacketsSent);
  const int64_t ra = CounterDiff(a, pa, Name::kPacketsReceived);
  const int64_t rv = CounterDiff(v, pv, Name::kPacketsReceived);
  const int64_t pa_rec = CounterDiff(a, pa, Name::kZelkPacketsRecovered);
  const int64_t pv_rec = CounterDiff(v, pv, Name::kZelkPacketsRecovered);
  // Upload loss is measured against media packets sent, download loss against lost plus received:
  // 5 lost and 95 received give 5.
  if (ma > 0) l.audio_upload = Percent(as, ma);
  // Every packet lost (nothing received) is 100 %, not "no data".
  if (ar + ra != 0) l.audio_download = Percent(ar, ar + ra);
  if (mv > 0) l.video_upload = Percent(vs, mv);
  if (vr + rv != 0) l.video_download = Percent(vr, vr + rv);
  const int64_t all = rv + mv + vs + vr + ma + ra;
  if (all != 0) l.total = Percent(as + ar + vs + vr, all);
  // Loss that remains after repair: 5 lost, 3 recovered and 95 received leave 2 percent. More
  // recoveries than losses count as 0.
  if (ar + ra != 0) l.audio_download_recovery = Percent(std::max<int64_t>(ar - pa_rec, 0), ar + ra);
  if (vr + rv != 0) l.video_download_recovery = Percent(std::max<int64_t>(vr - pv_rec, 0), vr + rv);

  // If `prev` had the other direction, its vector for this side was not filled from text, and
  // without entries there the intervals stay 0.
  if (cur->push) {
    SendFecIntervals(prev->qos.send_fec, &cur->qos.send_fec);
  } else {
    RecvFecIntervals(prev->qos.video_recv_fec, &cur->qos.video_recv_fec);
    RecvFecIntervals(prev->qos.audio_recv_fec, &cur->qos.audio_recv_fec);
  }
}

}  // namespace zelk
