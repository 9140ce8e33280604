#ifndef SDK_SDK_BASE_MRL_ACTION_UTILS_H_
#define SDK_SDK_BASE_MRL_ACTION_UTILS_H_

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "rtc_base/ref_count.h"
#include "sdk/sdk_base/mrl_device_info.h"
#include "sdk/sdk_base/mrl_report_channel.h"
#include "sdk/sdk_base/zelkcore_device_metrics_provider.h"

namespace zelk {

// One "action" record: the outcome of a user-visible step of a call.
struct MrlAction {
  std::string callId;
  std::string action;
  int64_t sendTs = 0;
  int64_t receiveTs = 0;
  std::string eid;
  uint32_t seq = 0;
  int success = 0;
  int errorCode = 0;
  int vErrorCode = 0;
  Json::Value options{Json::objectValue};
};

// Turns the steps of a call (join, leave, connects, publish, subscribe, mute
// changes, first frames, ...) into "action" records for the report endpoint.
// Used from the engine and room-control threads: the identity fields and the
// channel are guarded, the sequence counter is atomic.
class MrlActionUtils : public rtc::RefCountInterface {
 public:
  MrlActionUtils();
  ~MrlActionUtils() override;

  void SetJoinInfo(const std::string& ip, const std::string& role, const MrlDeviceInfo& device);
  void SetCallId(const std::string& call_id);
  void SetMpcSessionId(const std::string& mpc_session_id);
  void SetDeviceMetricsProvider(ZELKCoreDeviceMetricsProvider* provider);
  // Null while there is no channel: actions are then dropped, not queued.
  void SetDataChannel(MrlReportChannel* channel);

  // error 0: success with `join_consume` ms; otherwise a failure with code -1.
  void SendJoinRoomAction(int error, int64_t send_ts, int64_t join_consume, int mpc_ack);
  // reason 0 active, 1 evicted, 2 room_close, 3 recover_failed, else none.
  void SendLeaveRoomAction(int reason, int mpc_ack);
  // Stamps and "mpcAck" come from the JSON-RPC result ("sendTs",
  // "receiveTs", "__rpc_id__"), or now and -1 where it lacks them.
  void SendActionSuccess(const std::string& name, const Json::Value& options,
                         const Json::Value& result);
  void SendActionFailure(const std::string& name, const Json::Value& options, int error_code,
                         const Json::Value& result);
  void SendActionData(const MrlAction& action);

  // The wire form of `action`, "ts" being `now_ms`.
  static Json::Value ActionToJson(const MrlAction& action, int64_t now_ms);

 private:
  MrlAction MakeAction(const std::string& name, Json::Value options, int64_t send_ts,
                       int64_t receive_ts, bool success, int error_code, int mpc_ack);
  void SendResultAction(const std::string& name, const Json::Value& options, bool success,
                        int error_code, const Json::Value& result);

  // Guards everything below but the counter.
  std::mutex mu_;
  ZELKCoreDeviceMetricsProvider* provider_ = nullptr;
  MrlReportChannel* channel_ = nullptr;
  std::string call_id_;
  std::string mpc_session_id_;
  std::string ip_;
  std::string role_;
  MrlDeviceInfo device_;

  std::atomic<uint32_t> seq_{0};
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_MRL_ACTION_UTILS_H_
