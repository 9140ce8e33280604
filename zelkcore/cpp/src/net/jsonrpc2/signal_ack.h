#ifndef NET_JSONRPC2_SIGNAL_ACK_H_
#define NET_JSONRPC2_SIGNAL_ACK_H_

#include <json/json.h>

#include "rtc_base/ref_count.h"

namespace zelk {

// Answer of one signalling request, called once on the signal client's
// thread. It may post further work but must not destroy the client inside
// the call.
class SignalAck : public rtc::RefCountInterface {
 public:
  static constexpr int kCodeResult = 0;
  static constexpr int kCodeError = 1;
  // Timed out, or dropped because the link is gone.
  static constexpr int kCodeNoLink = 1281;

  // `value` is the "result" (code 0) or the "error" member (code 1) of the
  // answer, or {"code":1281,"message":...} for code 1281.
  virtual void OnAck(const Json::Value& value, int code) = 0;

 protected:
  ~SignalAck() override = default;
};

}  // namespace zelk

#endif  // NET_JSONRPC2_SIGNAL_ACK_H_
