#ifndef SDK_ZCORE_CONTROL_BEAN_FAKE_MRL_STREAM_H_
#define SDK_ZCORE_CONTROL_BEAN_FAKE_MRL_STREAM_H_

#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/zcore_control/bean/mrl_stream_interface.h"

namespace zelk {

// A stream for tests: records every call it gets, in order, into a shared
// log ("<id>:Close", "<id>:Destroy", "<id>:Update").
class FakeMrlStream : public MrlStreamInterface {
 public:
  static rtc::scoped_refptr<FakeMrlStream> Create(const std::string& id, int type,
                                                  std::vector<std::string>* log) {
    return rtc::scoped_refptr<FakeMrlStream>(new rtc::RefCountedObject<FakeMrlStream>(id, type, log));
  }

  std::string GetStreamId() const override { return id_; }
  int GetStreamType() const override { return type_; }
  bool IsStopped() const override { return stopped_; }
  void Close() override {
    stopped_ = true;
    Record("Close");
  }
  void Destroy() override { Record("Destroy"); }
  void UpdateRemoteStreamInfo(const MrlRemoteStreamInfo& info) override {
    updates.push_back(info);
    Record("Update");
  }

  void set_stopped(bool stopped) { stopped_ = stopped; }
  std::vector<MrlRemoteStreamInfo> updates;

 protected:
  FakeMrlStream(const std::string& id, int type, std::vector<std::string>* log)
      : id_(id), type_(type), log_(log) {}

 private:
  void Record(const char* what) {
    if (log_) log_->push_back(id_ + ":" + what);
  }

  const std::string id_;
  const int type_;
  std::vector<std::string>* const log_;
  bool stopped_ = false;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_FAKE_MRL_STREAM_H_
