#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_STATS_SNAPSHOT_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_STATS_SNAPSHOT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "api/stats_types.h"
#include "rtc_base/ref_count.h"

namespace zelk {

struct MrlStatsTransport {
  std::string ip;  // remote address
  std::string type;
  std::string local_ip;
  std::string local_candidate_type;
  std::string remote_candidate_type;
  int64_t rtt = 0;
  std::string network_type;
};

struct MrlStatsLocalCandidate {
  std::string address;
  std::string port;
  std::string transport;
  std::string network_type;
};

// One substream of the sender's FEC counters, with what changed since the
// previous snapshot.
struct MrlFecSendEntry {
  int64_t ssrc = 0;
  int64_t stream_type = 0;
  bool enable = false;
  int64_t num_packets = 0;
  int64_t num_fec_packets = 0;
  int64_t num_packets_interval = 0;
  int64_t num_fec_packets_interval = 0;
  double redundancy_rate = 0;
};

struct MrlFecRecvEntry {
  int64_t ssrc = 0;
  bool enable = false;
  int64_t num_packets = 0;
  int64_t num_fec_packets = 0;
  int64_t num_recovered_packets = 0;
  int64_t num_fec_packets_interval = 0;
  int64_t num_fec_recovered_interval = 0;
  double recovered_rate = 0;
};

// The counters of one medium, under the platform's value names.
struct MrlMediaCounters {
  std::map<std::string, int64_t> ints;
  std::map<std::string, double> reals;

  int64_t Int(const std::string& name) const {
    auto it = ints.find(name);
    return it == ints.end() ? 0 : it->second;
  }
  double Real(const std::string& name) const {
    auto it = reals.find(name);
    return it == reals.end() ? 0 : it->second;
  }
};

struct MrlStatsBitrate {
  double upload = 0, download = 0;  // kbit/s
  double audio_upload = 0, audio_download = 0;
  double video_upload = 0, video_download = 0;
};

struct MrlStatsPacketLoss {
  // Percent, at most 100.
  double total = 0;
  double audio_upload = 0, audio_download = 0;
  double video_upload = 0, video_download = 0;
  double audio_download_recovery = 0, video_download_recovery = 0;
  // Cumulative lost counts as reported, never below 0.
  int64_t audio_recv_lost = 0, audio_send_lost = 0;
  int64_t video_recv_lost = 0, video_send_lost = 0;
  bool last_push = false;  // direction of the last SSRC report with bytes
};

struct MrlStatsQos {
  int64_t relative_delay_ms = 0;
  int64_t video_send_nack_bitrate = 0;
  int64_t video_send_fec_bitrate = 0;
  std::string send_fec_text;
  std::string video_recv_fec_text;
  std::string audio_recv_fec_text;
  std::vector<MrlFecSendEntry> send_fec;
  std::vector<MrlFecRecvEntry> video_recv_fec;
  std::vector<MrlFecRecvEntry> audio_recv_fec;
  int64_t available_bitrate = 0;
  int64_t video_nego_expect_bitrate = 0;
};

struct MrlStatsApm {
  bool voice_detected = false;
  bool typing_noise_detected = false;
  double echo_return_loss = 0;
  double echo_return_loss_enhancement = 0;
  double residual_echo_likelihood = 0;
  double residual_echo_likelihood_recent_max = 0;
  int delay_ms = 0;
  unsigned gain_change_count = 0;
  unsigned delay_nlms_change_count = 0;
  unsigned bufferflush_overrun_change_count = 0;
  unsigned buffer_underrun_change_count = 0;
  unsigned capture_signal_saturation_count = 0;
  unsigned use_coarse_filter_count = 0;
};

// One stream's statistics of one poll, with the rates against the poll
// before it once the status report manager has computed them.
class MrlStatsSnapshot : public rtc::RefCountInterface {
 public:
  static rtc::scoped_refptr<MrlStatsSnapshot> Create();

  std::vector<MrlStatsTransport> transport;
  std::vector<MrlStatsLocalCandidate> local_candidates;
  int64_t bandwidth_upload = 0;
  int64_t bandwidth_download = 0;
  MrlStatsBitrate bitrate;
  MrlStatsPacketLoss packet_loss;
  int64_t width = 0;
  int64_t height = 0;
  MrlStatsQos qos;
  MrlStatsApm apm;
  MrlMediaCounters audio;
  MrlMediaCounters video;
  int64_t framerate = 0;
  double audio_level = 0;
  std::vector<double> audio_levels;
  bool push = false;
  // When the reports arrived (monotonic ms): what rates divide by.
  int64_t received_ms = 0;

 protected:
  MrlStatsSnapshot() = default;
  ~MrlStatsSnapshot() override = default;
};

// Fills `out` from the platform's legacy reports.
void ParseStatsReport(const webrtc::StatsReports& reports, MrlStatsSnapshot* out);

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_STATS_SNAPSHOT_H_
