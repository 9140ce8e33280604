#ifndef NET_JSONRPC2_SIGNAL_LINK_STATS_H_
#define NET_JSONRPC2_SIGNAL_LINK_STATS_H_

#include <string>

namespace zelk {

// What a signalling transport measured about its link since it was last
// asked; the signal client turns it into the periodic link report.
struct SignalLinkStats {
  static constexpr int kProtocolWebSocket = 1;
  static constexpr int kProtocolKcp = 2;

  int protocolType = 0;
  std::string lostSequence;
  int downLinkLostRate = 0;
  int upLinkLostRate = 0;
  int minRtt = 0;
  int maxRtt = 0;
  int avgRtt = 0;
  int sendCount = 0;
  int resendCount = 0;
  int duplicateCount = 0;
  int receiveCount = 0;
  int receiveSize = 0;
};

}  // namespace zelk

#endif  // NET_JSONRPC2_SIGNAL_LINK_STATS_H_
