#ifndef PC_MEDIA_STATS_H_
#define PC_MEDIA_STATS_H_

#include <memory>
#include <vector>

#include "api/stats_types.h"
#include "call/call.h"
#include "media/base/media_channel.h"

namespace webrtc {

// The legacy per-SSRC reports of a media channel's statistics: one
// "ssrc_<ssrc>_send" report per send stream and one "ssrc_<ssrc>_recv" per
// receive stream, with "mediaType" "audio" or "video" and the values the
// room control's statistics report reads.
void AppendVoiceStats(const cricket::VoiceMediaInfo& info, int64_t timestamp_ms,
                      std::vector<std::unique_ptr<StatsReport>>* reports);
// `available_send_bps` is the Call's current send estimate.
void AppendVideoStats(const cricket::VideoMediaInfo& info, int available_send_bps,
                      int64_t timestamp_ms, std::vector<std::unique_ptr<StatsReport>>* reports);
// The "bweforvideo" report: the Call's estimates and the video senders'
// rates.
void AppendBandwidthStats(const Call::Stats& call, const std::vector<cricket::VideoMediaInfo>& video,
                          int64_t timestamp_ms, std::vector<std::unique_ptr<StatsReport>>* reports);

}  // namespace webrtc

#endif  // PC_MEDIA_STATS_H_
