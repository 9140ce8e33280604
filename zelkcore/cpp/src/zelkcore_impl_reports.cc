// The application data channel, and the application's own log lines and
// error reports.
#include <json/json.h>

#include <algorithm>
#include <string>

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "zelkcore_impl.h"
#include "zelkcore_impl_location.h"

namespace zelk {
namespace {

// What one SendDataByDC sends at most.
constexpr int32_t kMaxDataChannelText = 16384;

}  // namespace

int32_t ZELKCoreImpl::CreateDataChannel() {
  return calls_->Run(ENGINE_HERE("CreateDataChannel"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    // A second call keeps the existing channel and returns 0; newer VT results are taken up only
    // after DestroyDataChannel.
    if (data_channel_) {
      ZLOG(LS_WARNING) << "data channel already create";
      return 0;
    }
    const ZcoreVTResult* result = vt_manager_->GetResult();
    if (!result) {
      ZLOG(LS_ERROR) << "can't find vt result";
      return -2;
    }
    // collection is what Connect is given and ut goes out as the token, so neither may be empty.
    // The other fields are sent as they are.
    if (result->collection.empty() || result->ut.empty()) {
      ZLOG(LS_ERROR) << "create data channel params invalid";
      return -3;
    }
    ZLOG(LS_INFO) << "call CreateDataChannel";
    Json::Value params(Json::objectValue);
    params["token"] = result->ut;
    params["app_id"] = result->app_id;
    // Room "r1" of app "1400" becomes "r1@1400", the form EnterRoom builds for its room key.
    params["room_id"] = result->room_id + "@" + result->app_id;
    params["user_id"] = result->user_id;
    params["platform"] = device_info_.platform;
    params["version"] = device_info_.version;
    params["webrtcType"] = result->m;
    params["trace_id"] = result->trace;
    params["device_id"] = device_info_.deviceId;
    params["client_ip"] = result->client_ip;
    params["comments"] = result->comments;
    data_channel_ = std::make_unique<MrlDataChannel>();
    data_channel_->SetRequestParams(params);
    data_channel_->Connect(result->collection);
    // The reporters get a bare pointer while data_channel_ keeps ownership. Whoever is added here
    // must also be reset in ClearDataChannel, or it would hold a pointer to a freed channel.
    log_reporter_->SetDataChannel(data_channel_.get());
    if (action_utils_) action_utils_->SetDataChannel(data_channel_.get());
    if (report_status_manager_) {
      report_status_manager_->stats_bean()->SetDataChannel(data_channel_.get());
    }
    return 0;
  });
}

void ZELKCoreImpl::DestroyDataChannel() {
  calls_->Run(ENGINE_HERE("DestroyDataChannel"), [&] {
    ZLOG(LS_INFO) << "call DestroyDataChannel";
    ClearDataChannel();
  });
}

// The borrowed pointers are taken back first, then the channel is disconnected and freed, so no
// reporter can send into it while it goes. Without a channel this only sets the pointers to null
// again.
void ZELKCoreImpl::ClearDataChannel() {
  log_reporter_->SetDataChannel(nullptr);
  if (action_utils_) action_utils_->SetDataChannel(nullptr);
  if (report_status_manager_) report_status_manager_->stats_bean()->SetDataChannel(nullptr);
  if (data_channel_) {
    data_channel_->Disconnect();
    data_channel_.reset();
  }
}

int32_t ZELKCoreImpl::SendDataByDC(const char* data, int32_t length) {
  return calls_->Run(ENGINE_HERE("SendDataByDC"), -2, [&]() -> int32_t {
    if (!data || length <= 0) {
      ZLOG(LS_WARNING) << "send data invalid";
      return -1;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -2;
    }
    if (!data_channel_) {
      ZLOG(LS_ERROR) << "data_channel_ is nullptr";
      return -3;
    }
    // Longer data is cut, not refused: of 20000 bytes the first 16384 are sent, and the call still
    // returns 0. The length is passed on, so zero bytes inside the data do not end it.
    data_channel_->SendData(std::string(data, std::min(length, kMaxDataChannelText)));
    return 0;
  });
}

void ZELKCoreImpl::SendLogReport(const char* text, int32_t length, int32_t level, int32_t module,
                                 int32_t type) {
  // A negative length is no text at all.
  if (!text || length <= 0) return;
  std::string line(text, static_cast<size_t>(length));
  // Stamped on the calling thread, so the line carries the time it was reported and not the time
  // the engine thread got to it.
  const int64_t now_ms = ServerTimeMillis();
  // The caller does not wait, and its buffer may be gone when the task runs, so the task owns a
  // copy of the text. Nothing tells the caller if the line is dropped.
  invoker_->AsyncInvoke<void>(
      ENGINE_HERE("SendLogReport"), engine_thread_.get(),
      [this, line = std::move(line), now_ms, level, module, type] {
        if (!initialized_.load()) {
          ZLOG(LS_ERROR) << "ZELKCore not init";
          return;
        }
        // Lines that arrive while there is no channel are dropped, not queued.
        if (!data_channel_) return;
        // The level is raised to 0 before the cast, as -1 would turn into a huge unsigned number
        // and be clamped from the wrong end.
        data_channel_->SendData(MrlLogReporter::BuildSdkLogJson(
            line, static_cast<int>(ClampLogLevel(static_cast<unsigned int>(std::max(level, 0)))),
            static_cast<uint32_t>(module), static_cast<uint32_t>(API::ToLogStructure(type)),
            now_ms));
      });
}

void ZELKCoreImpl::SdkErrorReport(int32_t code, const char* message, int32_t message_length,
                                  const char* extra, int32_t extra_length) {
  // An error without a message is ignored, while extra may be missing: null or a length of 0 gives
  // an empty text.
  if (!message || message_length <= 0) return;
  std::string text(message, static_cast<size_t>(message_length));
  std::string more =
      extra && extra_length > 0 ? std::string(extra, static_cast<size_t>(extra_length)) : "";
  // Posted without waiting, with its own copies of the texts. The app, room and user ids are read
  // from join_config_ when the task runs on the engine thread, so they are those of that moment.
  invoker_->AsyncInvoke<void>(ENGINE_HERE("SdkErrorReport"), engine_thread_.get(),
                              [this, code, text = std::move(text), more = std::move(more)] {
                                if (!initialized_.load()) {
                                  ZLOG(LS_ERROR) << "ZELKCore not init";
                                  return;
                                }
                                if (!error_reporter_) return;
                                error_reporter_->ReportError(
                                    join_config_.app_id, join_config_.room_internal_Id,
                                    join_config_.user_id, code, text, more);
                              });
}

}  // namespace zelk
