#ifndef SDK_ZCORE_CONTROL_MRL_ICE_RECONNECT_H_
#define SDK_ZCORE_CONTROL_MRL_ICE_RECONNECT_H_

#include <cstdint>
#include <map>
#include <string>

namespace zelk {

// Told by the timer whether a stream whose media connection was lost gets
// another attempt.
class MrlIceReconnectObserver {
 public:
  // The stream used up its attempts.
  virtual void OnIceReconnectFailed(const std::string& user_id, const std::string& stream_id) = 0;
  // Make attempt number `attempt` (1 for the first).
  virtual void OnIceReconnect(const std::string& user_id, const std::string& stream_id,
                              int32_t attempt) = 0;

  virtual ~MrlIceReconnectObserver() = default;
};

// Counts the attempts to bring back the media connection of each stream. It
// keeps no clock: the observer schedules the attempts and asks for the next
// count with ContinueReconnect. Counts outlive an outage unless dropped, so a
// stream that keeps failing runs out of attempts. Used on one thread (the
// room-level client's); takes no lock.
class MrlIceReconnectedTimer {
 public:
  // Why a stream is reconnecting; only logged.
  enum Reason : int32_t {
    kServerStreamDisconnected = 0,
    kFilterError = 1,
    kConnectStateFailed = 2,
  };
  // The room-level client's maximum: in effect, no limit.
  static constexpr int32_t kClientMaxAttempts = 1061109567;
  // Fewer attempts are never allowed.
  static constexpr int32_t kMinAttempts = 8;

  explicit MrlIceReconnectedTimer(int32_t max_attempts);
  ~MrlIceReconnectedTimer();
  MrlIceReconnectedTimer(const MrlIceReconnectedTimer&) = delete;
  MrlIceReconnectedTimer& operator=(const MrlIceReconnectedTimer&) = delete;

  // Not owned; null clears it.
  void SetObserver(MrlIceReconnectObserver* observer) { observer_ = observer; }

  // A stream already reconnecting keeps its first user id.
  void AddReconnectStream(const std::string& user_id, const std::string& stream_id,
                          int32_t reason);
  void ContinueReconnect(const std::string& stream_id);
  // With `with_count` a later outage starts counting from 0 again.
  void RemoveReconnectStream(const std::string& stream_id, bool with_count);
  bool IsReconnecting(const std::string& stream_id) const;

  int32_t max_attempts() const { return max_attempts_; }
  // Attempts made so far (0 for a stream never counted).
  int32_t attempts(const std::string& stream_id) const {
    auto it = attempts_.find(stream_id);
    return it == attempts_.end() ? 0 : it->second;
  }
  // Stream id to user id of every stream reconnecting now.
  const std::map<std::string, std::string>& reconnecting_streams() const { return reconnecting_; }
  static const char* ReasonName(int32_t reason);

 private:
  const int32_t max_attempts_;
  MrlIceReconnectObserver* observer_ = nullptr;
  std::map<std::string, int32_t> attempts_;         // stream id -> attempts made
  std::map<std::string, std::string> reconnecting_; // stream id -> user id
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_ICE_RECONNECT_H_
