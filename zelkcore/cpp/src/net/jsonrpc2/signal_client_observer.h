#ifndef NET_JSONRPC2_SIGNAL_CLIENT_OBSERVER_H_
#define NET_JSONRPC2_SIGNAL_CLIENT_OBSERVER_H_

#include <json/json.h>

#include <string>

#include "api/scoped_refptr.h"

namespace zelk {

class SignalClient;

// The owner of a signal client (the signalling connection). Called only on
// the client's thread; each call holds a reference to the client for its
// duration.
class SignalClientObserver {
 public:
  virtual void OnConnectedCompleted(rtc::scoped_refptr<SignalClient> client) = 0;
  virtual void OnDisconnect(rtc::scoped_refptr<SignalClient> client, int code) = 0;
  virtual void OnConnectedError(rtc::scoped_refptr<SignalClient> client, int code,
                                const std::string& description) = 0;
  // Never called by the signal client; kept for owners that share it.
  virtual void OnDataError(rtc::scoped_refptr<SignalClient> client, int code,
                           const std::string& description) = 0;
  // A server notification; `seq` is -1 when the message carried none.
  virtual void OnNotify(rtc::scoped_refptr<SignalClient> client, const std::string& method,
                        const Json::Value& params, int seq) = 0;
  // Time to send the keep-alive request.
  virtual void OnHeartbeat(rtc::scoped_refptr<SignalClient> client) = 0;
  // The periodic link report, compact JSON.
  virtual void OnSignalStatistics(const std::string& report) = 0;

  virtual ~SignalClientObserver() = default;
};

}  // namespace zelk

#endif  // NET_JSONRPC2_SIGNAL_CLIENT_OBSERVER_H_
