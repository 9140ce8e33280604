// The audio receive path from RTP on: datagrams, split at 0xFF 0xFF markers,
// each a control byte and an RTP packet whose payload goes into the jitter
// buffer, which decodes it with Opus while 10 ms blocks are played out.
// Nothing may crash, and every block must have the stream's shape.
//
// Control byte: bits 0-2 are 10 ms blocks played before the packet arrives;
// bit 3 replaces the payload by a real Opus packet (chosen by the payload's
// first byte), so that decoding, concealment, merging and time stretching
// see speech and not only noise; bit 4 asks for the NACK list after it; bit 7
// of the first datagram makes the stream stereo.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/audio/audio_frame.h"
#include "modules/audio_coding/codecs/opus/audio_decoder_opus.h"
#include "modules/audio_coding/codecs/opus/audio_encoder_opus.h"
#include "modules/audio_coding/neteq/neteq.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/logging.h"
#include "test/fuzz_datagrams.h"

namespace webrtc {
namespace {

constexpr int kRate = 48000;
constexpr size_t kBlock = kRate / 100;
constexpr int kStockPackets = 16;
// Bounds the work of one input.
constexpr int kMaxBlocks = 2000;

// 20 ms Opus packets of a voiced sound, then one of silence: encoded once.
std::vector<std::vector<uint8_t>> MakeStockPackets(size_t channels) {
  AudioEncoderOpusConfig config;
  config.num_channels = channels;
  config.bitrate_bps = 32000;
  std::unique_ptr<AudioEncoderOpusImpl> encoder = AudioEncoderOpusImpl::MakeAudioEncoder(config, 111);
  std::vector<std::vector<uint8_t>> out;
  if (!encoder) __builtin_trap();
  uint32_t ts = 0;
  size_t sample = 0;
  while (out.size() < kStockPackets) {
    std::vector<int16_t> pcm(kBlock * channels);
    const bool silent = out.size() == kStockPackets - 1;
    for (size_t n = 0; n < kBlock; ++n, ++sample) {
      const double t = static_cast<double>(sample) / kRate;
      double v = 0;
      for (int h = 1; h <= 6; ++h) v += std::sin(2 * 3.14159265358979 * 140 * h * t) / h;
      for (size_t c = 0; c < channels; ++c)
        pcm[n * channels + c] = silent ? 0 : static_cast<int16_t>(3000 * v);
    }
    std::vector<uint8_t> bytes;
    encoder->Encode(ts, pcm.data(), pcm.size(), &bytes);
    ts += kBlock;
    if (!bytes.empty()) out.push_back(bytes);
  }
  return out;
}

class Player {
 public:
  explicit Player(bool stereo)
      : neteq_(NetEq::Config(), AudioDecoderOpusImpl::MakeAudioDecoder({stereo ? 2u : 1u})),
        stock_(stereo ? Stock(2) : Stock(1)) {
    neteq_.EnableNack(250);
  }

  void Arrive(const RtpPacketReceived& rtp, uint8_t control) {
    const uint8_t* payload = rtp.payload();
    size_t payload_size = rtp.payload_size();
    if (control & 0x08) {
      const std::vector<uint8_t>& stock = stock_[payload_size ? payload[0] % stock_.size() : 0];
      payload = stock.data();
      payload_size = stock.size();
    }
    if (payload_size == 0) return;  // padding
    neteq_.InsertPacket(rtp.SequenceNumber(), rtp.Timestamp(), payload, payload_size, now_ms_);
    if (control & 0x10) neteq_.GetNackList(100);
  }

  void Play(int blocks) {
    for (int i = 0; i < blocks && played_ < kMaxBlocks; ++i, ++played_) {
      AudioFrame frame;
      if (!neteq_.GetAudio(now_ms_, &frame)) __builtin_trap();
      if (frame.samples_per_channel() != static_cast<size_t>(neteq_.sample_rate_hz() / 100) ||
          frame.num_channels() != neteq_.channels() || neteq_.CurrentDelayMs() < 0)
        __builtin_trap();
      now_ms_ += 10;
    }
  }

 private:
  static const std::vector<std::vector<uint8_t>>& Stock(size_t channels) {
    static const auto* mono = new std::vector<std::vector<uint8_t>>(MakeStockPackets(1));
    static const auto* stereo = new std::vector<std::vector<uint8_t>>(MakeStockPackets(2));
    return channels == 2 ? *stereo : *mono;
  }

  NetEq neteq_;
  const std::vector<std::vector<uint8_t>>& stock_;
  int64_t now_ms_ = 1000;
  int played_ = 0;
};

}  // namespace
}  // namespace webrtc

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (rtc::LogMessage::LogToDebug(rtc::LS_NONE), true);
  (void)quiet;
  webrtc::Player player(size > 0 && (data[0] & 0x80));
  webrtc::ForEachFuzzDatagram(data, size, [&](const uint8_t* chunk, size_t len) {
    if (len == 0) return;
    player.Play(chunk[0] & 7);
    webrtc::RtpPacketReceived rtp;
    if (rtp.Parse(chunk + 1, len - 1)) player.Arrive(rtp, chunk[0]);
  });
  player.Play(30);
  return 0;
}
