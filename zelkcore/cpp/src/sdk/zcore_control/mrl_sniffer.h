#ifndef SDK_ZCORE_CONTROL_MRL_SNIFFER_H_
#define SDK_ZCORE_CONTROL_MRL_SNIFFER_H_

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "rtc_base/async_invoker.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_error.h"
#include "sdk/zcore_control/mrl_sniffer_channel.h"

namespace zelk {

class MrlAsyncHttpRequest;
class MrlSniffer;

// The engine's observer of its sniffer, called on the sniffer's thread.
class MrlSnifferObserver {
 public:
  virtual ~MrlSnifferObserver() = default;
  // `server` is "" before the task is known, else {"address","location"}.
  virtual void OnSnifferFailed(MrlSniffer* sniffer, int32_t code, const std::string& message,
                               const std::string& server) = 0;
  virtual void OnSnifferCompleted(MrlSniffer* sniffer, const std::string& result) = 0;
};

// Probes the service's probe servers over data channels: fetches a task,
// then connects to its servers one after another, round after round, and
// records for each how long its channel stayed usable and how many pings
// came. A server's turn ends `duration` seconds after its first message (it
// is recorded then), when its channel fails or closes, or, without any
// message, `duration` seconds after its connect (it failed): every probe
// comes to an end.
//
// Lives on the thread that creates it; every step runs there.
class MrlSniffer : public sigslot::has_slots<>, public MrlSnifferChannelObserver {
 public:
  static constexpr int kTaskTimeoutMs = 8000;
  static constexpr int kErrorParse = 513;
  static constexpr int kErrorConnect = -1;

  explicit MrlSniffer(MrlSnifferObserver* observer);
  ~MrlSniffer() override;

  void SetParams(const std::string& room_id, const std::string& user_id, const std::string& sig,
                 const std::string& platform);
  // False when a task was requested before, or the request did not start.
  bool Start(const std::string& address);
  void Stop();
  bool GetSnifferResult(std::string* out) const;

  // MrlSnifferChannelObserver.
  void OnSnifferChannelUnvalid(MrlSnifferChannel* channel, int code,
                               const std::string& message) override;
  void OnSnifferChannelReceived(MrlSnifferChannel* channel) override;

  // On the thread, for tests.
  int duration_s() const { return duration_s_; }
  int interval_s() const { return interval_s_; }
  int interval_data_channel_s() const { return interval_data_channel_s_; }
  int max_loop_num() const { return max_loop_num_; }
  bool finished() const { return finished_; }

 private:
  struct Server {
    std::string address;
    std::string location;
  };
  struct DomainResult {
    std::string domain;
    int64_t duration_ms;
    int32_t ping_count;
  };

  void OnTaskAnswer(const std::string& body, const MrlError& error);
  bool ProcessHttpResult(const std::string& body);
  void ProcessHttpError(int code, const std::string& message);
  void ProcessHttpSuccess();
  void ConnectCurrent();
  void OnNoDelivery();
  void RecordCurrent();
  void ScheduleNext();
  void NextSnifferWork();
  void PostStep(void (MrlSniffer::*step)(), int delay_ms);
  bool IsCurrent(MrlSnifferChannel* channel) const;
  std::string ServerText() const;

  MrlSnifferObserver* const observer_;
  rtc::Thread* const thread_;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
  std::string sig_;
  std::string room_id_;
  std::string user_id_;
  std::string platform_;
  std::vector<Server> servers_;
  int duration_s_ = 0;
  int interval_s_ = 0;
  int interval_data_channel_s_ = 0;
  int max_loop_num_ = 0;
  std::vector<rtc::scoped_refptr<MrlSnifferChannel>> channels_;
  int index_sniffer_working_ = 0;
  int cur_loop_count_ = 0;
  int64_t channel_first_received_time_stamp_ = 0;
  int channel_receive_count_ = 0;
  // The current server's turn is running: its channel's events count.
  bool channel_active_ = false;
  bool sniffer_has_task_param_ = false;
  bool finished_ = false;
  Json::Value task_;
  std::vector<DomainResult> sniffer_domain_results_;
  std::unique_ptr<MrlAsyncHttpRequest> http_request_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_SNIFFER_H_
