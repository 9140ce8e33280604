/*
 * Fetches a probe task over HTTP and works through the servers it names, one channel at a time.
 * ProcessHttpResult parses the answer, ProcessHttpSuccess creates the channels and ConnectCurrent
 * opens each turn. A turn moves on through a delayed step, OnNoDelivery or NextSnifferWork, of
 * which PostStep keeps only one pending. channel_active_ and index_sniffer_working_ decide whether
 * a channel's event still counts, so they are set before a channel is connected or closed. Stop
 * clears the request, the steps and the channels, after which Start can request a task again.
 */
#include "sdk/zcore_control/mrl_sniffer.h"

#include <utility>

#include "base/json_helpers.h"
#include "net/http/mrl_async_http_request.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

// Every delayed step carries this id, so that a new one replaces the pending one.
constexpr uint32_t kStepId = 1;

rtc::Location Here(const char* name) { return rtc::Location(name, __FILE__, __LINE__); }

}  // namespace

MrlSniffer::MrlSniffer(MrlSnifferObserver* observer)
    : observer_(observer),
      thread_(rtc::Thread::Current()),
      invoker_(std::make_unique<rtc::AsyncInvoker>()) {}

MrlSniffer::~MrlSniffer() {
  // Stop still needs invoker_ to clear what is pending, so the invoker goes last.
  Stop();
  invoker_.reset();
}

void MrlSniffer::SetParams(const std::string& room_id, const std::string& user_id,
                           const std::string& sig, const std::string& platform) {
  room_id_ = room_id;
  user_id_ = user_id;
  sig_ = sig;
  platform_ = platform;
}

bool MrlSniffer::Start(const std::string& address) {
  // http_request_ stays set after the answer as well, so a second Start returns false until Stop
  // has reset it.
  if (http_request_) return false;
  sniffer_has_task_param_ = false;
  sniffer_domain_results_.clear();
  task_ = Json::Value();
  Json::Value body(Json::objectValue);
  body["room_id"] = room_id_;
  body["user_id"] = user_id_;
  body["sig"] = sig_;
  http_request_ = std::make_unique<MrlAsyncHttpRequest>();
  // The answer is taken up in a task of its own: the observer may Stop (and
  // so destroy the request) from what it calls.
  const int started = http_request_->Get(
      address, JsonValueToString(body), MrlHttpHeaders(), kTaskTimeoutMs,
      [this](const std::string& answer, const MrlError& error) {
        invoker_->AsyncInvoke<void>(Here("OnTaskAnswer"), thread_,
                                    [this, answer, error] { OnTaskAnswer(answer, error); });
      });
  if (started != 0) {
    RTC_LOG(LS_WARNING) << "sniffer task request refused";
    // Without this reset the failed attempt would block the next Start.
    http_request_.reset();
    return false;
  }
  return true;
}

void MrlSniffer::OnTaskAnswer(const std::string& body, const MrlError& error) {
  if (!http_request_) return;  // stopped meanwhile
  // Stopped, not dropped: a sniffer requests its task once.
  http_request_->Stop();
  if (error.code != 200) {
    ProcessHttpError(error.code, error.message);
    return;
  }
  if (!ProcessHttpResult(body)) return;
  // Set only once a task with at least one server was read. Until then ServerText gives "", so
  // errors of the request or of parsing are reported without a server.
  sniffer_has_task_param_ = true;
  ProcessHttpSuccess();
}

bool MrlSniffer::ProcessHttpResult(const std::string& body) {
  Json::Value answer;
  int code = 0;
  // The body has a code of its own, which must be 200 too, besides the one OnTaskAnswer checked.
  if (!ParseJson(body, &answer) || !answer.isObject() ||
      !GetIntFromJsonObject(answer, "code", &code) || code != 200) {
    ProcessHttpError(kErrorParse, "parse respond error");
    return false;
  }
  // If "data" is missing this is null: the values below take their defaults, the server list stays
  // empty, and the task fails there.
  const Json::Value& data = answer["data"];
  // Gives 0 for a missing value, which the lines below turn into a default. An empty object yields
  // duration 15, interval 1, data channel interval 3 and one round.
  auto read_int = [&data](const char* name) {
    int value = 0;
    if (data.isObject()) GetIntFromJsonObject(data, name, &value);
    return value;
  };
  duration_s_ = read_int("duration");
  if (duration_s_ <= 0) duration_s_ = 15;
  // Kept as the service expects it: any interval but 0 means 3 s.
  interval_s_ = read_int("interval") != 0 ? 3 : 1;
  interval_data_channel_s_ = read_int("intervalDataChannel");
  if (interval_data_channel_s_ <= 0) interval_data_channel_s_ = 3;
  max_loop_num_ = read_int("maxLoopNum");
  if (max_loop_num_ < 2) max_loop_num_ = 1;
  task_ = data;
  servers_.clear();
  const Json::Value& urls = data.isObject() ? data["urls"] : Json::Value::nullSingleton();
  if (urls.isArray()) {
    for (const Json::Value& url : urls) {
      Server server;
      if (url.isObject()) {
        GetStringFromJsonObject(url, "address", &server.address);
        GetStringFromJsonObject(url, "location", &server.location);
      }
      servers_.push_back(server);
    }
  }
  if (servers_.empty()) {
    ProcessHttpError(kErrorParse, "sniffer server is empty");
    return false;
  }
  return true;
}

void MrlSniffer::ProcessHttpError(int code, const std::string& message) {
  if (!thread_->IsCurrent()) {
    invoker_->AsyncInvoke<void>(Here("ProcessHttpError"), thread_,
                                [this, code, message] { ProcessHttpError(code, message); });
    return;
  }
  RTC_LOG(LS_WARNING) << "sniffer failed, code: " << code << ", msg: " << message;
  if (observer_) observer_->OnSnifferFailed(this, code, message, ServerText());
}

void MrlSniffer::ProcessHttpSuccess() {
  // channels_[i] belongs to servers_[i], and one index is used for both from here on. Create gets
  // no thread, so the channels run on the current one.
  for (const Server& server : servers_) {
    channels_.push_back(MrlSnifferChannel::Create(server.address, platform_, this));
  }
  if (channels_.empty()) return;
  index_sniffer_working_ = 0;
  cur_loop_count_ = 0;
  channel_receive_count_ = 0;
  sniffer_domain_results_.clear();
  ConnectCurrent();
}

std::string MrlSniffer::ServerText() const {
  if (!sniffer_has_task_param_ || index_sniffer_working_ < 0 ||
      index_sniffer_working_ >= static_cast<int>(servers_.size())) {
    return "";
  }
  Json::Value server(Json::objectValue);
  server["address"] = servers_[index_sniffer_working_].address;
  server["location"] = servers_[index_sniffer_working_].location;
  return JsonValueToString(server);
}

// Clearing by id first is what cancels the old step: the first message of a turn thereby removes
// the pending OnNoDelivery.
void MrlSniffer::PostStep(void (MrlSniffer::*step)(), int delay_ms) {
  invoker_->Clear(kStepId);
  invoker_->AsyncInvokeDelayed<void>(Here("SnifferStep"), thread_, [this, step] { (this->*step)(); },
                                     delay_ms, kStepId);
}

// Turns away events of a channel whose turn is over, as well as those of a channel other than the
// current one.
bool MrlSniffer::IsCurrent(MrlSnifferChannel* channel) const {
  return channel_active_ && index_sniffer_working_ < static_cast<int>(channels_.size()) &&
         channels_[index_sniffer_working_].get() == channel;
}

void MrlSniffer::ConnectCurrent() {
  channel_receive_count_ = 0;
  channel_first_received_time_stamp_ = 0;
  // Set before Connect, or IsCurrent would reject early events of the new channel.
  channel_active_ = true;
  channels_[index_sniffer_working_]->Connect();
  // A channel that never delivers (a silent server, or one stuck
  // connecting) ends as failed as long after its connect.
  PostStep(&MrlSniffer::OnNoDelivery, duration_s_ * 1000);
}

void MrlSniffer::OnNoDelivery() {
  if (!channel_active_ || channel_receive_count_ > 0) return;
  channel_active_ = false;
  channels_[index_sniffer_working_]->Close();
  if (observer_) {
    observer_->OnSnifferFailed(this, kErrorConnect, "connect sniffer failed", ServerText());
  }
  ScheduleNext();
}

void MrlSniffer::OnSnifferChannelReceived(MrlSnifferChannel* channel) {
  if (!IsCurrent(channel)) return;
  if (channel_receive_count_ == 0) {
    channel_first_received_time_stamp_ = rtc::TimeMillis();
    // The duration counts from the first message, not from the connect. With 15 s and a first
    // message 2 s after connecting, the turn ends at 17 s.
    PostStep(&MrlSniffer::NextSnifferWork, duration_s_ * 1000);
  }
  ++channel_receive_count_;
}

void MrlSniffer::OnSnifferChannelUnvalid(MrlSnifferChannel* channel, int code,
                                         const std::string& message) {
  if (!IsCurrent(channel)) return;
  channel_active_ = false;
  RTC_LOG(LS_INFO) << "sniffer channel " << channel->address() << " ended, code: " << code
                   << ", msg: " << message;
  // A server that delivered and then failed still gets a result, with the shorter time it lasted.
  // One that never delivered is reported as failed.
  if (channel_first_received_time_stamp_ != 0) {
    RecordCurrent();
  } else if (observer_) {
    observer_->OnSnifferFailed(this, kErrorConnect, "connect sniffer failed", ServerText());
  }
  ScheduleNext();
}

void MrlSniffer::RecordCurrent() {
  if (channel_first_received_time_stamp_ == 0) return;
  DomainResult result;
  result.domain = servers_[index_sniffer_working_].address;
  // A first message at 10000 and a failure at 14500 give 4500 ms.
  result.duration_ms = rtc::TimeMillis() - channel_first_received_time_stamp_;
  result.ping_count = channel_receive_count_;
  sniffer_domain_results_.push_back(result);
  // Zero marks the turn as recorded, so another call for it returns at the top.
  channel_first_received_time_stamp_ = 0;
}

// Reached only after a failed or ended channel. A server that lasts its full duration is followed
// by the next without a pause.
void MrlSniffer::ScheduleNext() {
  const bool last = index_sniffer_working_ + 1 >= static_cast<int>(channels_.size());
  PostStep(&MrlSniffer::NextSnifferWork, (last ? interval_data_channel_s_ : interval_s_) * 1000);
}

void MrlSniffer::NextSnifferWork() {
  // The observer may call Stop from OnSnifferFailed, and ScheduleNext then posts this step with no
  // channels left.
  if (channels_.empty()) return;
  // A server healthy through its duration is recorded here, before its
  // channel closes silently.
  if (channel_active_) RecordCurrent();
  channel_active_ = false;
  channels_[index_sniffer_working_]->Close();
  if (index_sniffer_working_ + 1 >= static_cast<int>(channels_.size())) {
    ++cur_loop_count_;
    // Rounds are counted at the last server: three servers and two rounds end after six turns.
    if (cur_loop_count_ >= max_loop_num_) {
      finished_ = true;
      std::string result;
      // If no server delivered there is no result, and OnSnifferCompleted isn't called although
      // finished_ is set.
      if (observer_ && GetSnifferResult(&result)) observer_->OnSnifferCompleted(this, result);
      return;
    }
  }
  index_sniffer_working_ = (index_sniffer_working_ + 1) % static_cast<int>(channels_.size());
  ConnectCurrent();
}

bool MrlSniffer::GetSnifferResult(std::string* out) const {
  if (!sniffer_has_task_param_ || sniffer_domain_results_.empty()) return false;
  Json::Value result(Json::arrayValue);
  for (const DomainResult& r : sniffer_domain_results_) {
    Json::Value item(Json::objectValue);
    item["domain"] = r.domain;
    // Whole seconds, cut off: 4500 ms is sent as 4.
    item["duration"] = static_cast<Json::Int64>(r.duration_ms / 1000);
    item["ping"] = r.ping_count;
    result.append(item);
  }
  Json::Value text(Json::objectValue);
  text["task"] = task_;
  text["result"] = result;
  *out = JsonValueToString(text);
  return true;
}

void MrlSniffer::Stop() {
  if (http_request_) {
    http_request_->Stop();
    http_request_.reset();
  }
  if (invoker_) invoker_->Clear();  // the steps and a task answer still on its way
  // Makes IsCurrent reject any event while the channels are closed.
  channel_active_ = false;
  for (auto& channel : channels_) channel->Close();
  channels_.clear();
}

}  // namespace zelk
