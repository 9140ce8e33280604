#ifndef NET_MTR_MTR_CLIENT_H_
#define NET_MTR_MTR_CLIENT_H_

#include <cstdint>
#include <functional>
#include <string>

#include "api/scoped_refptr.h"
#include "net/mtr/net_probe_observer.h"
#include "net/mtr/net_probe_unix2.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/thread.h"

namespace zelk {

// Makes the probe a client traces with; tests hand in stand-ins.
using NetProbeFactory =
    std::function<rtc::scoped_refptr<NetProbe>(NetProbeObserver* observer)>;

// Traces one address now and then every interval, never two traces at once,
// and hands each non-empty report to its observer.
//
// Lives on the thread it is created on (the manager's); its periodic message
// and the probe's results run there. Only OnNetProbeResult is called from
// the probe's thread.
class MtrClient : public rtc::MessageHandler, public NetProbeObserver {
 public:
  static constexpr int kProbeSize = 64;
  static constexpr int kTests = 10;

  MtrClient(NetProbeObserver* observer, NetProbeFactory factory);
  ~MtrClient() override;

  // 0 when tracing (or already tracing), negative on failure.
  int StartProbe(const std::string& ip,
                 int interval_seconds,
                 const std::string& local_ip);
  // Runs the schedule once; `periodic` is the timer's own run, which also
  // schedules the next one.
  void RunProbeOnce(bool periodic);
  void Stop();

  // NetProbeObserver, from the probe's thread.
  void OnNetProbeResult(const std::string& ip,
                        const std::string& report) override;

  // rtc::MessageHandler.
  void OnMessage(rtc::Message* msg) override;

  bool probing() const { return probe_ != nullptr; }

 private:
  enum MessageId : uint32_t { kMsgRunProbe = 1, kMsgProbeResult = 2 };

  NetProbeObserver* const observer_;
  const NetProbeFactory factory_;
  rtc::Thread* const thread_;

  std::string ip_;
  std::string local_ip_;
  int interval_seconds_ = 0;
  bool started_ = false;  // a trace was started at least once
  int64_t last_start_ms_ = 0;
  int64_t last_result_ms_ = 0;
  rtc::scoped_refptr<NetProbe> probe_;
};

}  // namespace zelk

#endif  // NET_MTR_MTR_CLIENT_H_
