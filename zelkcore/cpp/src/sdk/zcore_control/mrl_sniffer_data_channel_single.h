#ifndef SDK_ZCORE_CONTROL_MRL_SNIFFER_DATA_CHANNEL_SINGLE_H_
#define SDK_ZCORE_CONTROL_MRL_SNIFFER_DATA_CHANNEL_SINGLE_H_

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
#include "sdk/zcore_webrtc/mrl_connection_state.h"
#include "sdk/zcore_webrtc/mrl_dc_webrtc_peer.h"

namespace zelk {

class MrlAsyncHttpRequest;

// What a sniffer data channel tells its owner, on the channel's thread.
class MrlSnifferDataChannelObserver {
 public:
  virtual void OnDataChannelOpen(const std::string& address) = 0;
  virtual void OnDataChannelClosed() = 0;
  virtual void OnDataChannelError(int code, const std::string& message) = 0;
  // `receive_ms` is the server clock when the text arrived.
  virtual void OnDataChannelMessageReserved(const std::string& text, bool binary,
                                            int64_t receive_ms) = 0;

 protected:
  virtual ~MrlSnifferDataChannelObserver() = default;
};

// One unordered data channel to a probe server: the offer goes by HTTP POST
// and the answer comes back in its body. Texts sent before the channel is
// open wait in a cache. A connection reports at most one error, and none
// once Close has begun.
//
// Lives on the thread that creates it; peer and HTTP events hop there.
class MrlSnifferSingleDataChannel : public sigslot::has_slots<> {
 public:
  static constexpr int kErrorHttp = 513;
  static constexpr int kErrorChannelClosed = 514;
  static constexpr int kErrorIceFailed = 516;
  static constexpr int kOfferTimeoutMs = 8000;

  MrlSnifferSingleDataChannel();
  ~MrlSnifferSingleDataChannel() override;

  void SetRequestParams(const Json::Value& params);
  void SetObserver(MrlSnifferDataChannelObserver* observer) { dc_observer_ = observer; }
  // Nothing while a connection exists.
  void Connect(const std::string& address);
  // True when sent now; false when cached for the opening.
  bool SendData(const std::string& text);
  void Close();

  // Owner thread, for tests and logs.
  const std::string& label() const { return label_; }
  size_t cached_count() const { return cache_.size(); }

 private:
  bool IsReady();
  void PushCacheMsg();
  void ReleasePeer();
  void OnAnswer(uint64_t attempt, const std::string& body, const MrlError& error);
  void ProcessHttpResult(const std::string& body);
  void ProcessDCError(int code, const std::string& message);

  void OnDataChannelReceive(const std::string& text, bool binary);
  void OnDataChannelState(webrtc::DataChannelInterface::DataState state);
  void OnConnectionStateChanged(ConnectionState state, const std::string& address);
  void OnSdpCreated(const std::string& offer);
  void OnWebRTCPeerFailed(const MrlError& error);

  rtc::Thread* const thread_;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
  MrlSnifferDataChannelObserver* dc_observer_ = nullptr;
  rtc::scoped_refptr<MrlDCWebRTCPeer> peer_;
  std::unique_ptr<MrlAsyncHttpRequest> http_request_;
  std::string address_;
  std::string label_;
  Json::Value params_{Json::objectValue};
  std::deque<std::string> cache_;
  bool closing_ = false;
  bool failed_ = false;
  // Numbers the connections: an answer for an earlier one is dropped.
  uint64_t attempt_ = 0;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_SNIFFER_DATA_CHANNEL_SINGLE_H_
