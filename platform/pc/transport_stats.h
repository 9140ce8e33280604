#ifndef PC_TRANSPORT_STATS_H_
#define PC_TRANSPORT_STATS_H_

#include <memory>
#include <vector>

#include "api/stats_types.h"
#include "p2p/base/dtls_transport.h"
#include "p2p/base/p2p_transport_channel.h"

namespace webrtc {

// The legacy reports of one ICE channel (network thread): a component with
// its ICE and DTLS state, every candidate pair ("googActiveConnection" true
// for the selected one) and each local and remote candidate once. `dtls`
// may be null.
void AppendTransportStats(const cricket::P2PTransportChannel& ice,
                          const cricket::DtlsTransport* dtls, int64_t timestamp_ms,
                          std::vector<std::unique_ptr<StatsReport>>* reports);

}  // namespace webrtc

#endif  // PC_TRANSPORT_STATS_H_
