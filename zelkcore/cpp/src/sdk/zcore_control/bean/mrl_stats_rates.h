#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_STATS_RATES_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_STATS_RATES_H_

#include "sdk/zcore_control/bean/mrl_stats_snapshot.h"

namespace zelk {

// Packet rates land in the media counters under these names.
constexpr char kSentPacketRate[] = "sentPacketRate";
constexpr char kRecvPacketRate[] = "recvPacketRate";

// Fills the per-interval values of `cur` (bitrates, packet rates, loss
// percentages, FEC intervals, the average audio level) against `prev`,
// over the time between the two snapshots' arrivals: a pause or a late
// answer spreads over the time it really took. Without `prev` only the
// audio level is averaged and the FEC texts are read.
void ComputeStatsRates(const MrlStatsSnapshot* prev, MrlStatsSnapshot* cur);

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_STATS_RATES_H_
