#include "pc/transport_stats.h"

#include <set>
#include <string>

#include "p2p/base/network_enumerator.h"

namespace webrtc {

namespace {

using Name = StatsValueName;

std::string CandidateId(bool local, const cricket::Candidate& c) {
  return std::string("Cand-") + (local ? "L-" : "R-") + c.protocol() + "-" +
         c.address().ToString();
}

std::unique_ptr<StatsReport> CandidateReport(bool local, const cricket::Candidate& c,
                                             int64_t timestamp_ms) {
  auto r = std::make_unique<StatsReport>(local ? StatsReport::kStatsReportTypeIceLocalCandidate
                                               : StatsReport::kStatsReportTypeIceRemoteCandidate,
                                         CandidateId(local, c), timestamp_ms);
  r->AddString(Name::kCandidateIPAddress, c.address().ipaddr().ToString());
  r->AddInt64(Name::kCandidatePortNumber, c.address().port());
  r->AddString(Name::kCandidateTransportType, c.protocol());
  r->AddString(Name::kCandidateType, c.type());
  r->AddInt64(Name::kCandidatePriority, c.priority());
  // Only our own interfaces can be told apart.
  if (local) {
    r->AddString(Name::kCandidateNetworkType,
                 cricket::NetworkTypeOfAddress(c.address().ipaddr()));
  }
  return r;
}

}  // namespace

void AppendTransportStats(const cricket::P2PTransportChannel& ice,
                          const cricket::DtlsTransport* dtls, int64_t timestamp_ms,
                          std::vector<std::unique_ptr<StatsReport>>* reports) {
  const std::string channel_id =
      "Channel-" + ice.transport_name() + "-" + std::to_string(ice.component());
  auto component = std::make_unique<StatsReport>(StatsReport::kStatsReportTypeComponent,
                                                 channel_id, timestamp_ms);
  component->AddString(Name::kIceState, IceTransportStateToString(ice.GetIceTransportState()));
  component->AddString(Name::kDtlsState,
                       dtls ? DtlsTransportStateToString(dtls->dtls_state()) : "new");
  int profile = 0;
  if (dtls && dtls->GetSrtpCryptoSuite(&profile)) {
    component->AddString(Name::kSrtpCipher, profile == cricket::kSrtpAeadAes128Gcm
                                                ? "AEAD_AES_128_GCM"
                                                : "AES_CM_128_HMAC_SHA1_80");
  }

  std::set<std::string> seen;
  std::vector<std::unique_ptr<StatsReport>> candidates;
  for (const cricket::Candidate& c : ice.local_candidates()) {
    if (seen.insert(CandidateId(true, c)).second) {
      candidates.push_back(CandidateReport(true, c, timestamp_ms));
    }
  }
  std::vector<std::unique_ptr<StatsReport>> pairs;
  int index = 0;
  for (const cricket::Connection* conn : ice.connections()) {
    const cricket::Candidate& local = conn->local_candidate();
    const cricket::Candidate& remote = conn->remote_candidate();
    if (seen.insert(CandidateId(true, local)).second) {
      candidates.push_back(CandidateReport(true, local, timestamp_ms));
    }
    if (seen.insert(CandidateId(false, remote)).second) {
      candidates.push_back(CandidateReport(false, remote, timestamp_ms));
    }
    std::string id = "Conn-" + ice.transport_name() + "-" + std::to_string(ice.component()) +
                     "-" + std::to_string(index++);
    bool active = conn == ice.selected_connection();
    if (active) component->AddString(Name::kSelectedCandidatePairId, id);
    auto r = std::make_unique<StatsReport>(StatsReport::kStatsReportTypeCandidatePair, id,
                                           timestamp_ms);
    r->AddBoolean(Name::kActiveConnection, active);
    r->AddString(Name::kLocalAddress, local.address().ToString());
    r->AddString(Name::kRemoteAddress, remote.address().ToString());
    r->AddString(Name::kLocalCandidateType, local.type());
    r->AddString(Name::kRemoteCandidateType, remote.type());
    r->AddString(Name::kTransportType, local.protocol());
    r->AddInt64(Name::kRtt, conn->rtt() < 0 ? 0 : conn->rtt());
    r->AddBoolean(Name::kWritable, conn->writable());
    r->AddBoolean(Name::kReceiving, conn->receiving());
    r->AddString(Name::kChannelId, channel_id);
    r->AddString(Name::kLocalCandidateId, CandidateId(true, local));
    r->AddString(Name::kRemoteCandidateId, CandidateId(false, remote));
    r->AddInt64(Name::kRequestsSent, static_cast<int64_t>(conn->num_pings_sent()));
    r->AddInt64(Name::kBytesSent, static_cast<int64_t>(conn->bytes_sent()));
    r->AddInt64(Name::kBytesReceived, static_cast<int64_t>(conn->bytes_received()));
    r->AddInt64(Name::kPacketsSent, static_cast<int64_t>(conn->packets_sent()));
    r->AddInt64(Name::kPacketsReceived, static_cast<int64_t>(conn->packets_received()));
    pairs.push_back(std::move(r));
  }
  reports->push_back(std::move(component));
  for (auto& r : pairs) reports->push_back(std::move(r));
  for (auto& r : candidates) reports->push_back(std::move(r));
}

}  // namespace webrtc
