#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_STATS_JSON_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_STATS_JSON_H_

#include <json/json.h>

#include <cstdint>
#include <string>

#include "sdk/zcore_control/bean/mrl_stats_snapshot.h"

namespace zelk {

// What the "stats" object takes from outside the snapshot.
struct MrlStatsJsonExtras {
  bool push = false;
  int audio_quality = 0;  // 2 and 1 set "audioModel"
  int app_cpu = 0;
  int system_cpu = 0;
  // The provider's render state text (JSON), if any.
  std::string render_state;
  int32_t playout_position = -1;  // pull only
};

// The "stats" object of a "stats" report.
Json::Value StatsObjectJson(const MrlStatsSnapshot& s, const MrlStatsJsonExtras& extras);

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_STATS_JSON_H_
