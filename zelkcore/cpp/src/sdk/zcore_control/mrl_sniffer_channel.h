#ifndef SDK_ZCORE_CONTROL_MRL_SNIFFER_CHANNEL_H_
#define SDK_ZCORE_CONTROL_MRL_SNIFFER_CHANNEL_H_

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "api/scoped_refptr.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_invoker_helper.h"
#include "sdk/zcore_control/mrl_sniffer_data_channel_single.h"

namespace zelk {

class MrlSnifferChannel;

// The sniffer's view of its channels, called on the channel's thread.
class MrlSnifferChannelObserver {
 public:
  // The channel failed or the server closed it.
  virtual void OnSnifferChannelUnvalid(MrlSnifferChannel* channel, int code,
                                       const std::string& message) = 0;
  // One more message arrived.
  virtual void OnSnifferChannelReceived(MrlSnifferChannel* channel) = 0;

 protected:
  virtual ~MrlSnifferChannelObserver() = default;
};

// The channel to one probe server: answers its "sniffer" pings with the
// server-clock times of arrival and reply. Each Connect makes a new data
// channel; events of an earlier one (or of one closed since) are dropped.
class MrlSnifferChannel : public rtc::RefCountInterface, public MrlSnifferDataChannelObserver {
 public:
  // `thread` null: the current one.
  static rtc::scoped_refptr<MrlSnifferChannel> Create(const std::string& address,
                                                      const std::string& platform,
                                                      MrlSnifferChannelObserver* observer,
                                                      rtc::Thread* thread = nullptr);

  void Connect();
  void SendJson(const Json::Value& value);
  void SendData(const std::string& text);
  // Blocks until the data channel is closed.
  void Close();

  const std::string& address() const { return address_; }

  // MrlSnifferDataChannelObserver.
  void OnDataChannelOpen(const std::string&) override {}
  void OnDataChannelClosed() override {}
  void OnDataChannelError(int code, const std::string& message) override;
  void OnDataChannelMessageReserved(const std::string& text, bool binary,
                                    int64_t receive_ms) override;

 protected:
  MrlSnifferChannel(const std::string& address, const std::string& platform,
                    MrlSnifferChannelObserver* observer, rtc::Thread* thread);
  ~MrlSnifferChannel() override;

 private:
  void ConnectOnThread();
  void CloseOnThread();
  void HandleMessage(const std::string& text, int64_t receive_ms);

  const std::string address_;
  const std::string platform_;
  MrlSnifferChannelObserver* const observer_;
  rtc::Thread* const thread_;
  std::unique_ptr<MrlSnifferSingleDataChannel> data_channel_;
  std::unique_ptr<MrlInvokerHelper> invoker_;
  // Bumped by every Connect and Close, on the thread: a call posted for an
  // earlier data channel finds it changed and does nothing.
  uint64_t generation_ = 0;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_SNIFFER_CHANNEL_H_
