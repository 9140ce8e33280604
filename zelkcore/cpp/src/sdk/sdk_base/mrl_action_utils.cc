#include "sdk/sdk_base/mrl_action_utils.h"

#include "base/json_helpers.h"
#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"

namespace zelk {
namespace {

const char* LeaveReasonText(int reason) {
  switch (reason) {
    case 0: return "active";
    case 1: return "evicted";
    case 2: return "room_close";
    case 3: return "recover_failed";
    default: return "none";
  }
}

// A stamp of the JSON-RPC result, or now where it has none.
int64_t ResultStamp(const Json::Value& result, const char* key) {
  int64_t value = 0;
  if (result.isObject() && GetInt64FromJsonObject(result, key, &value)) return value;
  return ServerTimeMillis();
}

}  // namespace

MrlActionUtils::MrlActionUtils() { ZLOG(LS_INFO) << "MrlActionUtils"; }

MrlActionUtils::~MrlActionUtils() { ZLOG(LS_INFO) << "~MrlActionUtils"; }

void MrlActionUtils::SetJoinInfo(const std::string& ip, const std::string& role,
                                 const MrlDeviceInfo& device) {
  std::lock_guard<std::mutex> lock(mu_);
  ip_ = ip;
  role_ = role;
  device_ = device;
}

void MrlActionUtils::SetCallId(const std::string& call_id) {
  std::lock_guard<std::mutex> lock(mu_);
  call_id_ = call_id;
}

void MrlActionUtils::SetMpcSessionId(const std::string& mpc_session_id) {
  std::lock_guard<std::mutex> lock(mu_);
  mpc_session_id_ = mpc_session_id;
}

void MrlActionUtils::SetDeviceMetricsProvider(ZELKCoreDeviceMetricsProvider* provider) {
  std::lock_guard<std::mutex> lock(mu_);
  provider_ = provider;
}

void MrlActionUtils::SetDataChannel(MrlReportChannel* channel) {
  // Taken under the lock a send holds, so the old channel is out of use
  // when this returns and its owner may destroy it.
  std::lock_guard<std::mutex> lock(mu_);
  channel_ = channel;
}

MrlAction MrlActionUtils::MakeAction(const std::string& name, Json::Value options,
                                     int64_t send_ts, int64_t receive_ts, bool success,
                                     int error_code, int mpc_ack) {
  MrlAction action;
  action.action = name;
  action.sendTs = send_ts;
  action.receiveTs = receive_ts;
  action.success = success ? 1 : 0;
  action.errorCode = error_code;
  action.seq = seq_.fetch_add(1);
  if (!options.isObject()) options = Json::Value(Json::objectValue);
  options["mpcAck"] = mpc_ack;
  {
    std::lock_guard<std::mutex> lock(mu_);
    action.callId = call_id_;
    options["mpcSessionId"] = mpc_session_id_;
  }
  action.options = std::move(options);
  return action;
}

void MrlActionUtils::SendJoinRoomAction(int error, int64_t send_ts, int64_t join_consume,
                                        int mpc_ack) {
  Json::Value options(Json::objectValue);
  ZELKCoreDeviceMetricsProvider* provider = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    provider = provider_;
    options["hwProps"] = device_.hwProps;
    options["glVer"] = device_.glVer;
    options["device"] = device_.device;
    options["role"] = role_;
    options["ua"] = device_.ua;
    options["ip"] = ip_;
    options["supportBuiltInAEC"] = device_.supportBuiltInAEC;
    options["supportBuiltInNS"] = device_.supportBuiltInNS;
    options["supportBuiltInAGC"] = device_.supportBuiltInAGC;
    options["platform"] = device_.platform;
    options["version"] = device_.version;
  }
  // The application's provider is asked outside our lock.
  if (provider) options["network"] = provider->GetNetworkType();
  const bool success = error == 0;
  // The error value itself is not recorded: a failed join reads -1.
  options["joinConsume"] = Json::Int64(success ? join_consume : 0);
  SendActionData(MakeAction("joinRoom", std::move(options), send_ts, ServerTimeMillis(), success,
                            success ? 0 : -1, mpc_ack));
}

void MrlActionUtils::SendLeaveRoomAction(int reason, int mpc_ack) {
  Json::Value options(Json::objectValue);
  options["reason"] = LeaveReasonText(reason);
  const int64_t now = ServerTimeMillis();
  SendActionData(MakeAction("leaveRoom", std::move(options), now, now, true, 0, mpc_ack));
}

void MrlActionUtils::SendResultAction(const std::string& name, const Json::Value& options,
                                      bool success, int error_code, const Json::Value& result) {
  int mpc_ack = -1;
  if (result.isObject()) GetIntFromJsonObject(result, "__rpc_id__", &mpc_ack);
  SendActionData(MakeAction(name, options, ResultStamp(result, "sendTs"),
                            ResultStamp(result, "receiveTs"), success, error_code, mpc_ack));
}

void MrlActionUtils::SendActionSuccess(const std::string& name, const Json::Value& options,
                                       const Json::Value& result) {
  SendResultAction(name, options, true, 0, result);
}

void MrlActionUtils::SendActionFailure(const std::string& name, const Json::Value& options,
                                       int error_code, const Json::Value& result) {
  SendResultAction(name, options, false, error_code, result);
}

Json::Value MrlActionUtils::ActionToJson(const MrlAction& action, int64_t now_ms) {
  Json::Value json(Json::objectValue);
  json["type"] = "action";
  json["callId"] = action.callId;
  json["ts"] = Json::Int64(now_ms);
  json["action"] = action.action;
  json["sendTs"] = Json::Int64(action.sendTs);
  json["receiveTs"] = Json::Int64(action.receiveTs);
  json["eid"] = action.eid;
  json["seq"] = Json::UInt(action.seq);
  json["success"] = action.success;
  json["vErrorCode"] = action.vErrorCode;
  json["errorCode"] = action.errorCode;
  json["options"] = action.options;
  return json;
}

void MrlActionUtils::SendActionData(const MrlAction& action) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!channel_) {
    ZLOG(LS_WARNING) << "action send failed due to data_channel is null, action["
                     << action.action << "]";
    return;
  }
  channel_->SendJsonData(ActionToJson(action, ServerTimeMillis()));
}

}  // namespace zelk
