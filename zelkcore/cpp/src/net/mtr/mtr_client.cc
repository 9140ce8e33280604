#include "net/mtr/mtr_client.h"

#include <utility>

#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/time_utils.h"

namespace zelk {

MtrClient::MtrClient(NetProbeObserver* observer, NetProbeFactory factory)
    : observer_(observer),
      factory_(std::move(factory)),
      thread_(rtc::Thread::Current()) {}

MtrClient::~MtrClient() {
  Stop();
  if (thread_)
    thread_->Clear(this);
}

int MtrClient::StartProbe(const std::string& ip,
                          int interval_seconds,
                          const std::string& local_ip) {
  if (ip.empty()) {
    ZLOG(LS_ERROR) << "mtr Invalid ip.";
    return -1;
  }
  if (probe_)
    return 0;
  ZLOG(LS_INFO) << "mtr Start probe. " << ip;
  ip_ = ip;
  interval_seconds_ = interval_seconds;
  local_ip_ = local_ip;
  probe_ = factory_ ? factory_(this)
                    : rtc::scoped_refptr<NetProbe>(
                          new rtc::RefCountedObject<NetProbe>(this));
  int ret = probe_ ? probe_->Init() : -1;
  if (ret < 0) {
    ZLOG(LS_ERROR) << "mtr probe init failed. ret: " << ret;
    probe_ = nullptr;
    return ret;
  }
  RunProbeOnce(true);
  return 0;
}

void MtrClient::RunProbeOnce(bool periodic) {
  if (!probe_)
    return;
  const int64_t now = rtc::TimeMillis();
  const int64_t interval_ms = static_cast<int64_t>(interval_seconds_) * 1000;
  const bool in_progress = started_ && last_result_ms_ < last_start_ms_;
  int64_t delay_ms = interval_ms;
  bool start = false;
  if (periodic && started_ && !in_progress) {
    int64_t elapsed = now - last_start_ms_;
    if (elapsed < interval_ms)
      delay_ms = interval_ms - elapsed;  // a restart traced in between
    else
      start = true;
  } else {
    start = !in_progress;
  }
  if (start) {
    started_ = true;
    last_start_ms_ = now;
    probe_->RunProbe(ip_, kProbeSize, kTests, local_ip_);
  }
  if (periodic) {
    thread_->PostDelayed(rtc::Location("RunProbeOnce", __FILE__, __LINE__),
                         static_cast<int>(delay_ms), this, kMsgRunProbe);
  }
}

void MtrClient::Stop() {
  if (!probe_)
    return;
  ZLOG(LS_INFO) << "mtr Stop probe. " << ip_;
  probe_->Stop();
  probe_->Join();
  probe_ = nullptr;
  // The timer and any result still queued.
  thread_->Clear(this);
}

void MtrClient::OnNetProbeResult(const std::string& ip,
                                 const std::string& report) {
  // Client state belongs to its thread: carry the result there. Stop drops
  // it with the client's other messages.
  thread_->Post(rtc::Location("OnNetProbeResult", __FILE__, __LINE__), this,
                kMsgProbeResult,
                new rtc::TypedMessageData<std::pair<std::string, std::string>>(
                    std::make_pair(ip, report)));
}

void MtrClient::OnMessage(rtc::Message* msg) {
  switch (msg->message_id) {
    case kMsgRunProbe:
      RunProbeOnce(true);
      break;
    case kMsgProbeResult: {
      auto* data = static_cast<
          rtc::TypedMessageData<std::pair<std::string, std::string>>*>(
          msg->pdata.get());
      last_result_ms_ = rtc::TimeMillis();
      if (data && !data->data().second.empty() && observer_)
        observer_->OnNetProbeResult(data->data().first, data->data().second);
      break;
    }
    default:
      break;
  }
}

}  // namespace zelk
