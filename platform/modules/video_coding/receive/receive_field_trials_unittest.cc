#include "modules/video_coding/receive/receive_field_trials.h"

#include <gtest/gtest.h>

#include "modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"
#include "modules/video_coding/receive/jitter_estimator.h"
#include "modules/video_coding/receive/packet_buffer.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

class ScopedTrials {
 public:
  explicit ScopedTrials(const char* trials) { field_trial::InitFieldTrialsFromString(trials); }
  ~ScopedTrials() { field_trial::InitFieldTrialsFromString(nullptr); }
};

TEST(ReceiveFieldTrialsTest, FecVersion) {
  struct Row {
    const char* trials;
    bool version2;
  };
  const Row rows[] = {
      {"Zelk-FECVersion/version:2.0/", true},
      {"Zelk-FECVersion/version:1.0/", false},
      {"Zelk-FECVersion/2.0/", false},
      {"Zelk-FECVersion/version:2.00/", false},
      {"", false},
  };
  for (const Row& row : rows) {
    ScopedTrials trials(row.trials);
    EXPECT_EQ(IsFecVersion2(), row.version2) << row.trials;
  }
}

TEST(ReceiveFieldTrialsTest, SendNackDelay) {
  struct Row {
    const char* trials;
    int64_t delay;
  };
  const Row rows[] = {
      {"WebRTC-SendNackDelayMs/10/", 10},       {"WebRTC-SendNackDelayMs/0/", 0},
      {"WebRTC-SendNackDelayMs/10000/", 10000}, {"WebRTC-SendNackDelayMs/10001/", 0},
      {"WebRTC-SendNackDelayMs/1e3/", 0},       {"WebRTC-SendNackDelayMs//", 0}};
  for (const Row& row : rows) {
    ScopedTrials trials(row.trials);
    EXPECT_EQ(SendNackDelayMsFromTrial(), row.delay) << row.trials;
  }
}

// The packet buffer reads the key-frame rule from the trials when not told.
TEST(ReceiveFieldTrialsTest, PacketBufferReadsSpsPpsIdrRule) {
  for (bool enabled : {true, false}) {
    ScopedTrials trials(enabled ? "WebRTC-SpsPpsIdrIsH264Keyframe/Enabled/" : "");
    PacketBuffer buffer(16, 16);
    const uint8_t stap[] = {0x78, 0x00, 0x02, 0x67, 0x42, 0x00, 0x02, 0x68, 0xce};
    const uint8_t idr[] = {0x65, 0x88};
    const uint8_t lone_idr[] = {0x65, 0x99};
    uint16_t seq = 1;
    PacketBuffer::InsertResult last;
    for (auto payload :
         {std::vector<uint8_t>(stap, stap + sizeof(stap)), std::vector<uint8_t>(idr, idr + 2),
          std::vector<uint8_t>(lone_idr, lone_idr + 2)}) {
      auto parsed = VideoRtpDepacketizerH264().Parse(payload.data(), payload.size());
      ASSERT_TRUE(parsed);
      auto packet = std::make_unique<PacketBuffer::Packet>();
      packet->seq_num = seq;
      packet->timestamp = seq == 1 ? 100 : 100 * seq;
      packet->marker_bit = seq != 1;
      packet->video_header = parsed->video_header;
      packet->payload = parsed->video_payload;
      last = buffer.InsertPacket(std::move(packet));
      ++seq;
    }
    // The lone IDR: a key frame unless the strict rule is on.
    EXPECT_EQ(last.keyframe_needed, enabled);
    EXPECT_EQ(last.frames.size(), enabled ? 0u : 1u);
  }
}

}  // namespace
}  // namespace webrtc
