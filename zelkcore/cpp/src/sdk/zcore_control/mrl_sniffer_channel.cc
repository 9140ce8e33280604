/*
 * Keeps the data channel to one probe server, answers its pings and passes each message and error
 * on to the observer. Public calls and data channel events are carried over to the channel's
 * thread through invoker_, where data_channel_ and generation_ are used. A posted event remembers
 * the generation it came from and is dropped if a Connect or Close has happened since. So after
 * Close the observer hears nothing more until the next Connect.
 */
#include "sdk/zcore_control/mrl_sniffer_channel.h"

#include <utility>

#include "base/json_helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"

namespace zelk {
namespace {

constexpr char kPingMethod[] = "sniffer";

rtc::Location Here(const char* name) { return rtc::Location(name, __FILE__, __LINE__); }

}  // namespace

rtc::scoped_refptr<MrlSnifferChannel> MrlSnifferChannel::Create(
    const std::string& address, const std::string& platform, MrlSnifferChannelObserver* observer,
    rtc::Thread* thread) {
  // The constructor and destructor are protected, so an instance is made through RefCountedObject
  // and lives as long as its references.
  return rtc::scoped_refptr<MrlSnifferChannel>(
      new rtc::RefCountedObject<MrlSnifferChannel>(address, platform, observer, thread));
}

MrlSnifferChannel::MrlSnifferChannel(const std::string& address, const std::string& platform,
                                     MrlSnifferChannelObserver* observer, rtc::Thread* thread)
    : address_(address),
      platform_(platform),
      observer_(observer),
      thread_(thread ? thread : rtc::Thread::Current()),
      invoker_(std::make_unique<MrlInvokerHelper>(thread_, "MrlSnifferChannel")) {}

MrlSnifferChannel::~MrlSnifferChannel() {
  invoker_.reset();  // drops every pending call
  data_channel_.reset();
}

void MrlSnifferChannel::Connect() {
  invoker_->AsyncInvoke(Here("Connect"), [this] { ConnectOnThread(); });
}

void MrlSnifferChannel::ConnectOnThread() {
  // Raised before the old data channel is closed, so whatever that one still reports is already
  // out of date.
  ++generation_;
  if (data_channel_) data_channel_->Close();
  data_channel_ = std::make_unique<MrlSnifferSingleDataChannel>();
  Json::Value params(Json::objectValue);
  params["platform"] = platform_;
  data_channel_->SetRequestParams(params);
  // Parameters and observer are in place before Connect, so no event can come too early.
  data_channel_->SetObserver(this);
  data_channel_->Connect(address_);
}

void MrlSnifferChannel::SendJson(const Json::Value& value) { SendData(JsonValueToString(value)); }

void MrlSnifferChannel::SendData(const std::string& text) {
  invoker_->AsyncInvoke(Here("SendData"), [this, text] {
    // The text was posted, so a Close may have run in between. It is then logged and dropped.
    if (!data_channel_) {
      RTC_LOG(LS_ERROR) << "data channel is null!";
      return;
    }
    data_channel_->SendData(text);
  });
}

void MrlSnifferChannel::Close() {
  // On its own thread it closes directly, elsewhere it waits for the thread to do it.
  if (invoker_->IsCurrent()) {
    CloseOnThread();
  } else {
    invoker_->Invoke<void>(Here("Close"), [this] { CloseOnThread(); });
  }
  // What was posted for the closed data channel runs now and finds it gone.
  invoker_->Flush();
}

void MrlSnifferChannel::CloseOnThread() {
  ++generation_;
  if (!data_channel_) return;
  data_channel_->Close();
  data_channel_.reset();
}

void MrlSnifferChannel::OnDataChannelError(int code, const std::string& message) {
  // Called on the thread by the data channel of this generation.
  const uint64_t generation = generation_;
  // Posted rather than called directly: the observer may Close from its callback, which destroys
  // the data channel this call comes from.
  invoker_->AsyncInvoke(Here("OnDataChannelError"), [this, generation, code, message] {
    if (generation != generation_ || !observer_) return;
    observer_->OnSnifferChannelUnvalid(this, code, message);
  });
}

void MrlSnifferChannel::OnDataChannelMessageReserved(const std::string& text, bool binary,
                                                     int64_t receive_ms) {
  const uint64_t generation = generation_;
  invoker_->AsyncInvoke(Here("OnDataChannelMessageReserved"),
                        [this, generation, text, receive_ms] {
                          if (generation != generation_) return;
                          HandleMessage(text, receive_ms);
                        });
  (void)binary;
}

void MrlSnifferChannel::HandleMessage(const std::string& text, int64_t receive_ms) {
  Json::Value ping;
  std::string method;
  if (ParseJson(text, &ping) && ping.isObject() &&
      GetStringFromJsonObject(ping, "method", &method) && method == kPingMethod) {
    const int64_t send_ms = ServerTimeMillis();
    Json::Value reply(Json::objectValue);
    // The version and id of the ping are echoed so the server can match the reply. A ping without
    // them gets null.
    reply["jsonrpc"] = ping["jsonrpc"];
    reply["id"] = ping["id"];
    reply["result"]["receiver"] = static_cast<Json::Int64>(receive_ms);
    reply["result"]["send"] = static_cast<Json::Int64>(send_ms);
    // The time spent here before replying: received at 1000 and sent at 1004 gives 4.
    reply["result"]["costTime"] = static_cast<Json::Int64>(send_ms - receive_ms);
    SendJson(reply);
  }
  // Every message counts, ping or not.
  if (observer_) observer_->OnSnifferChannelReceived(this);
}

}  // namespace zelk
