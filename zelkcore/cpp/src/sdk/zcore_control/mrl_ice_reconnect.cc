/*
 * Turns each request for another attempt into at most one observer call, counting per stream.
 * ContinueReconnect does nothing for a stream that was not added first; after that it reports the
 * next attempt number or, at the maximum, a failure. One map marks the streams reconnecting now,
 * the other holds their counts, which can stay behind after a stream is removed.
 */
#include "sdk/zcore_control/mrl_ice_reconnect.h"

#include <algorithm>

#include "rtc_base/logging.h"

namespace zelk {

MrlIceReconnectedTimer::MrlIceReconnectedTimer(int32_t max_attempts)
    : max_attempts_(std::max(max_attempts, kMinAttempts)) {}

MrlIceReconnectedTimer::~MrlIceReconnectedTimer() {
  RTC_LOG(LS_INFO) << "~MrlIceReconnectedTimer";
}

const char* MrlIceReconnectedTimer::ReasonName(int32_t reason) {
  switch (reason) {
    case kServerStreamDisconnected:
      return "ServerStreamDisconnected";
    case kFilterError:
      return "FilterError";
    case kConnectStateFailed:
      return "ConnectStateFailed";
    default:
      return "unknown";
  }
}

void MrlIceReconnectedTimer::AddReconnectStream(const std::string& user_id,
                                                const std::string& stream_id, int32_t reason) {
  if (reconnecting_.count(stream_id)) return;
  RTC_LOG(LS_INFO) << "add reconnect stream, user_id: " << user_id << ", stream_id: " << stream_id
                   << ", reason: " << ReasonName(reason);
  reconnecting_[stream_id] = user_id;
  // A count left from an earlier outage goes on.
  attempts_.emplace(stream_id, 0);
}

void MrlIceReconnectedTimer::ContinueReconnect(const std::string& stream_id) {
  auto count = attempts_.find(stream_id);
  auto user = reconnecting_.find(stream_id);
  if (count == attempts_.end() || user == reconnecting_.end()) return;
  // Copies: the observer may remove the stream during its call.
  const std::string user_id = user->second;
  const int32_t made = count->second;
  if (made < max_attempts_) {
    // Stored before the observer runs: an observer that removes the stream may leave `count` and
    // `user` dangling, so neither is used after the call.
    count->second = made + 1;
    RTC_LOG(LS_INFO) << "stream id:" << stream_id << ", cur_count:" << made + 1;
    if (observer_) observer_->OnIceReconnect(user_id, stream_id, made + 1);
  } else if (observer_) {
    // With 8 of 8 made, the count stays at 8 and the stream stays listed, so every further call
    // reports the failure again until the stream is removed.
    observer_->OnIceReconnectFailed(user_id, stream_id);
  }
}

void MrlIceReconnectedTimer::RemoveReconnectStream(const std::string& stream_id,
                                                   bool with_count) {
  reconnecting_.erase(stream_id);
  if (with_count) attempts_.erase(stream_id);
}

bool MrlIceReconnectedTimer::IsReconnecting(const std::string& stream_id) const {
  return reconnecting_.count(stream_id) > 0;
}

}  // namespace zelk
