#ifndef SDK_ZCORE_CONTROL_MRL_DATA_CHANNEL_H_
#define SDK_ZCORE_CONTROL_MRL_DATA_CHANNEL_H_

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "api/data_channel_interface.h"
#include "api/scoped_refptr.h"
#include "rtc_base/async_invoker.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_error.h"
#include "sdk/sdk_base/mrl_report_channel.h"
#include "sdk/zcore_webrtc/mrl_connection_state.h"
#include "sdk/zcore_webrtc/mrl_dc_webrtc_peer.h"

namespace zelk {

class MrlAsyncHttpRequest;

// The application data channel: one data channel to the report server,
// negotiated by an HTTP POST of the offer, carrying action, "sdklog" and
// statistics records. Texts sent while it is not open wait in a bounded
// cache; every failure reconnects from scratch 5 s later.
//
// Lives on the thread that creates it (the engine thread): every state
// change happens there, and SendData from other threads hops there.
class MrlDataChannel : public sigslot::has_slots<>, public MrlReportChannel {
 public:
  // Error codes of the reconnect path.
  static constexpr int kErrorHttp = 513;
  static constexpr int kErrorChannelClosed = 514;
  static constexpr int kErrorIceFailed = 516;
  static constexpr int kReconnectDelayMs = 5000;
  static constexpr int kOfferTimeoutMs = 8000;
  // Bounds of the cache: past either, the oldest texts are dropped.
  static constexpr size_t kMaxCachedMessages = 2000;
  static constexpr size_t kMaxCachedBytes = 4 * 1024 * 1024;

  MrlDataChannel();
  ~MrlDataChannel() override;

  void SetRequestParams(const Json::Value& params);
  void Connect(const std::string& url);
  void Disconnect();

  // MrlReportChannel, any thread. Always true: the text is sent or cached.
  bool SendData(const std::string& text) override;
  bool SendJsonData(const Json::Value& value) override;

  // Owner thread, for tests and logs.
  const std::string& label() const { return label_; }
  size_t cached_count() const { return cache_.size(); }
  uint64_t dropped_count() const { return dropped_; }
  int connect_attempts() const { return attempts_; }
  bool reconnect_pending() const { return reconnect_pending_; }

 private:
  bool IsOpen();
  void ConnectAttempt();
  void ReleasePeer();
  void SendOnOwner(const std::string& text);
  void CacheText(const std::string& text);
  void PushCacheMsg();
  void ProcessDCError(int code, const std::string& message);
  void OnAnswer(uint64_t attempt, const std::string& body, const MrlError& error);

  void OnSdpCreated(const std::string& sdp);
  void OnStateChanged(ConnectionState state, const std::string& address);
  void OnPeerError(const MrlError& error);
  void OnDataChannelState(webrtc::DataChannelInterface::DataState state);
  void OnPeerMessage(const std::string&, bool) {}

  rtc::Thread* const owner_;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
  rtc::scoped_refptr<MrlDCWebRTCPeer> peer_;
  std::unique_ptr<MrlAsyncHttpRequest> http_;
  std::string label_;
  std::string url_;
  std::string request_url_;
  Json::Value params_{Json::objectValue};
  std::deque<std::string> cache_;
  size_t cache_bytes_ = 0;
  uint64_t dropped_ = 0;
  bool overflow_warned_ = false;
  bool closed_ = false;
  bool reconnect_pending_ = false;
  // Numbers the connect attempts: an answer for an older one is dropped.
  uint64_t attempt_ = 0;
  int attempts_ = 0;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_DATA_CHANNEL_H_
