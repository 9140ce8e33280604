#ifndef MODULES_VIDEO_CODING_RECEIVE_NACK_MODULE_H_
#define MODULES_VIDEO_CODING_RECEIVE_NACK_MODULE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "rtc_base/numerics/sequence_number_util.h"

namespace webrtc {

class NackSender {
 public:
  virtual ~NackSender() = default;
  // `buffering_allowed`: the request may wait for the next RTCP packet.
  virtual void SendNack(const std::vector<uint16_t>& sequence_numbers, bool buffering_allowed) = 0;
};

class KeyFrameRequestSender {
 public:
  virtual ~KeyFrameRequestSender() = default;
  virtual void RequestKeyFrame() = 0;
};

// Keeps the list of missing media packets of one stream and asks for them
// again. A gap is asked for as soon as the packet after it arrives (after
// the "WebRTC-SendNackDelayMs" delay, when set), then again each RTT until
// it arrives, at most kMaxNackRetries times. Packets older than
// kMaxPacketAge are given up. When more than kMaxNackPackets are missing,
// the list is cut back to the newest key frame; without one the list is
// dropped and a key frame requested.
//
// The owner calls Process() every kProcessIntervalMs. Time comes from
// rtc::TimeMillis(). Single-threaded.
class NackModule {
 public:
  static constexpr int kMaxNackRetries = 10;
  static constexpr size_t kMaxNackPackets = 1000;
  static constexpr int kMaxPacketAge = 10000;
  static constexpr int64_t kDefaultRttMs = 100;
  static constexpr int64_t kProcessIntervalMs = 20;
  static constexpr int kMinLossPercentForRtt = 2;

  // Both are borrowed. `send_nack_delay_ms` unset reads the trial.
  NackModule(NackSender* nack_sender, KeyFrameRequestSender* keyframe_request_sender,
             std::optional<int64_t> send_nack_delay_ms = std::nullopt);

  // Returns how often this packet had been asked for (0 when it was not
  // missing).
  int OnReceivedPacket(uint16_t seq_num, bool is_keyframe, bool is_recovered = false);
  // Forgets everything older than `seq_num`.
  void ClearUpTo(uint16_t seq_num);
  // Below kMinLossPercentForRtt the RTT is not used: losses are rare, and
  // asking again quickly costs little.
  void UpdateRtt(int64_t rtt_ms, int loss_percent);
  void Process();

  int64_t rtt_ms() const { return rtt_ms_; }
  int loss_percent() const { return loss_percent_; }
  int64_t send_nack_delay_ms() const { return send_nack_delay_ms_; }
  std::vector<uint16_t> MissingPackets() const;

 private:
  struct SeqLess {
    bool operator()(uint16_t a, uint16_t b) const { return AheadOf(b, a); }
  };
  struct NackInfo {
    int64_t created_at_ms = 0;
    int64_t sent_at_ms = -1;
    int retries = 0;
  };
  enum class Trigger { kSeqNum, kTime };

  void AddPacketsToNack(uint16_t seq_num_start, uint16_t seq_num_end);
  // Drops missing packets before the oldest key frame still needed.
  bool RemovePacketsUntilKeyFrame();
  std::vector<uint16_t> GetNackBatch(Trigger trigger);

  NackSender* const nack_sender_;
  KeyFrameRequestSender* const keyframe_request_sender_;
  const int64_t send_nack_delay_ms_;

  std::map<uint16_t, NackInfo, SeqLess> nack_list_;
  std::set<uint16_t, SeqLess> keyframe_list_;
  std::set<uint16_t, SeqLess> recovered_list_;
  std::optional<uint16_t> newest_seq_num_;
  int64_t rtt_ms_ = kDefaultRttMs;
  int loss_percent_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_RECEIVE_NACK_MODULE_H_
