#ifndef MODULES_RTP_RTCP_SOURCE_RTP_SENDER_AUDIO_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_SENDER_AUDIO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "modules/rtp_rtcp/source/rtp_sender.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

enum class AudioFrameType {
  kEmptyFrame,        // nothing encoded (a DTX pause)
  kAudioFrameSpeech,  // an encoded packet of active audio
  kAudioFrameCN,      // comfort noise or the encoder's DTX update
};

// The audio half of one outgoing RTP stream: one encoded packet in, one RTP
// packet of the stream's RTPSender out to the pacer, with the marker on the
// first packet of each talkspurt (the first packet, and the first after a
// comfort-noise or DTX pause), the audio-level extension (RFC 6464) when
// registered, and the rule that decides when a lost audio packet is worth
// sending again. Thread-safe.
class RTPSenderAudio {
 public:
  // Earlier NACK requests a stored audio packet needs before it is sent
  // again. The count is of requests: a rule counting resends already made
  // could never let the first one through.
  static constexpr int kRequiredEarlierRequests = 2;

  // Not owned; outlives this object.
  explicit RTPSenderAudio(RTPSender* rtp_sender);
  ~RTPSenderAudio();
  RTPSenderAudio(const RTPSenderAudio&) = delete;
  RTPSenderAudio& operator=(const RTPSenderAudio&) = delete;

  // Payload types that carry comfort noise; a switch to one of them ends
  // the talkspurt.
  void RegisterComfortNoisePayloadType(int payload_type);

  // The level (-dBov, 0 loudest to 127 silence) of the audio in the next
  // packet; 127 when never set.
  void SetAudioLevel(uint8_t level_dbov);

  // Queues one packet. `rtp_timestamp` is the media time (the stream's
  // random offset is added here). An empty payload is sent only when
  // `send_even_if_empty`. False, and nothing queued, for an unusable
  // payload type, an oversized payload or no pacer.
  bool SendAudio(AudioFrameType frame_type, int payload_type, uint32_t rtp_timestamp,
                 const uint8_t* payload, size_t payload_size, int64_t capture_time_ms,
                 bool send_even_if_empty = false);

  // Called once, when the first packet goes to the pacer.
  void SetFirstPacketObserver(std::function<void()> observer);

  uint32_t packets_sent() const;
  uint32_t talkspurts() const;

 private:
  bool Filter(int times_requested) const;

  RTPSender* const rtp_sender_;

  mutable Mutex lock_;
  std::optional<int> last_payload_type_;
  bool last_was_pause_ = true;
  int comfort_noise_payload_types_[4] = {-1, -1, -1, -1};
  uint8_t audio_level_dbov_ = 127;
  std::function<void()> first_packet_observer_;
  bool first_packet_sent_ = false;
  uint32_t packets_sent_ = 0;
  uint32_t talkspurts_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_SENDER_AUDIO_H_
