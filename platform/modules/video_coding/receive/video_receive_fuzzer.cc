// The video receive path from RTP on: datagrams, split at 0xFF 0xFF markers,
// each a control byte and an RTP packet. Payload type 96 is H.264, 97 VP8.
// Packets go through the depacketiser into the packet buffer, assembled
// frames through the reference finder into the frame buffer, and frames due
// are decoded. Nothing may crash, and what comes out must hold together.
//
// Control byte: bits 0-2 are 5 ms steps of time before the packet arrives;
// bit 3 decodes what is due after it; bit 4 says it is a retransmission.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_vp8.h"
#include "modules/video_coding/codecs/h264/include/h264.h"
#include "modules/video_coding/codecs/vp8/libvpx_vp8_decoder.h"
#include "modules/video_coding/receive/frame_buffer.h"
#include "modules/video_coding/receive/nack_module.h"
#include "modules/video_coding/receive/packet_buffer.h"
#include "modules/video_coding/receive/rtp_frame_reference_finder.h"
#include "modules/video_coding/receive/timing.h"
#include "modules/video_coding/receive/video_packet_parser.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "test/fuzz_datagrams.h"

namespace webrtc {
namespace {

constexpr uint8_t kH264PayloadType = 96;
constexpr uint8_t kVp8PayloadType = 97;
// Bounds the work of one input: frames decoded per decode step.
constexpr int kMaxDecodesPerStep = 8;

class Receiver : public NackSender,
                 public KeyFrameRequestSender,
                 public RtpFrameReferenceFinder::OnCompleteFrameCallback,
                 public DecodedImageCallback {
 public:
  Receiver()
      : nack_(this, this, int64_t{0}),
        packets_(64, 2048, true),
        finder_(this, false),
        frames_(&timing_, false) {
    depacketizers_[kH264PayloadType] = std::make_unique<VideoRtpDepacketizerH264>();
    depacketizers_[kVp8PayloadType] = std::make_unique<VideoRtpDepacketizerVp8>();
  }

  void OnPacket(const RtpPacketReceived& rtp, bool retransmitted) {
    auto it = depacketizers_.find(rtp.PayloadType());
    if (it == depacketizers_.end()) return;
    ParsedVideoPacket parsed = ParseVideoPacket(rtp, it->second.get(), retransmitted ? 1 : 0);
    if (parsed.kind == ParsedVideoPacket::Kind::kMalformed) return;
    if (parsed.kind == ParsedVideoPacket::Kind::kPadding) {
      nack_.OnReceivedPacket(rtp.SequenceNumber(), false);
      Handle(packets_.InsertPadding(rtp.SequenceNumber()));
      finder_.PaddingReceived(rtp.SequenceNumber());
      return;
    }
    if (!parsed.packet) __builtin_trap();
    const bool key = parsed.packet->video_header.frame_type == VideoFrameType::kVideoFrameKey;
    nack_.OnReceivedPacket(rtp.SequenceNumber(), key);
    Handle(packets_.InsertPacket(std::move(parsed.packet)));
    nack_.Process();
  }

  void DecodeDue() {
    for (int i = 0; i < kMaxDecodesPerStep; ++i) {
      FrameBuffer::NextFrameResult next = frames_.NextFrame(rtc::TimeMillis(), keyframe_required_);
      if (!next.frame) return;
      const RtpFrameObject& frame = *next.frame;
      if (frame.payload.empty()) __builtin_trap();
      VideoDecoder* decoder = DecoderFor(frame.codec);
      if (decoder != nullptr) {
        EncodedImage image;
        image.SetEncodedData(EncodedImageBuffer::Create(frame.payload.data(), frame.payload.size()));
        image.SetTimestamp(frame.timestamp);
        image._frameType = frame.frame_type;
        if (decoder->Decode(image, false, frame.render_time_ms) != 0)
          keyframe_required_ = true;
        else if (frame.is_keyframe())
          keyframe_required_ = false;
      }
      packets_.ClearTo(frame.last_seq_num);
      finder_.ClearTo(frame.last_seq_num);
      nack_.ClearUpTo(frame.last_seq_num);
    }
  }

 private:
  void Handle(PacketBuffer::InsertResult result) {
    for (auto& frame : result.frames) {
      if (!frame) __builtin_trap();
      finder_.ManageFrame(std::move(frame));
    }
  }

  VideoDecoder* DecoderFor(VideoCodecType codec) {
    std::unique_ptr<VideoDecoder>& decoder = decoders_[codec];
    if (!decoder) {
      if (codec == kVideoCodecH264) decoder = H264Decoder::Create();
      if (codec == kVideoCodecVP8) decoder = std::make_unique<LibvpxVp8Decoder>();
      if (!decoder) return nullptr;
      VideoCodec settings;
      settings.codecType = codec;
      if (decoder->InitDecode(&settings, 1) != 0) __builtin_trap();
      decoder->RegisterDecodeCompleteCallback(this);
    }
    return decoder.get();
  }

  // NackSender, KeyFrameRequestSender: requests go nowhere.
  void SendNack(const std::vector<uint16_t>&, bool) override {}
  void RequestKeyFrame() override {}
  void OnCompleteFrame(std::unique_ptr<RtpFrameObject> frame) override {
    frames_.InsertFrame(std::move(frame), rtc::TimeMillis());
  }
  int32_t Decoded(VideoFrame&) override { return 0; }

  std::map<uint8_t, std::unique_ptr<VideoRtpDepacketizer>> depacketizers_;
  NackModule nack_;
  PacketBuffer packets_;
  RtpFrameReferenceFinder finder_;
  VCMTiming timing_;
  FrameBuffer frames_;
  std::map<VideoCodecType, std::unique_ptr<VideoDecoder>> decoders_;
  bool keyframe_required_ = true;
};

}  // namespace
}  // namespace webrtc

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (rtc::LogMessage::LogToDebug(rtc::LS_NONE), true);
  (void)quiet;
  rtc::ScopedFakeClock clock;
  webrtc::Receiver receiver;
  webrtc::ForEachFuzzDatagram(data, size, [&](const uint8_t* chunk, size_t len) {
    if (len == 0) return;
    const uint8_t control = chunk[0];
    clock.AdvanceTime(5 * (control & 7));
    webrtc::RtpPacketReceived rtp;
    if (rtp.Parse(chunk + 1, len - 1)) {
      rtp.set_arrival_time_ms(rtc::TimeMillis());
      receiver.OnPacket(rtp, (control & 0x10) != 0);
    }
    if (control & 0x08) receiver.DecodeDue();
  });
  clock.AdvanceTime(200);
  receiver.DecodeDue();
  return 0;
}
