// CPU time per second of audio through one audio send stream and one
// audio receive stream (capture path, Opus encoding, RTP packetisation and
// the RTP/RTCP module, RTP parsing, the jitter buffer with decoding, the
// mixer and playout), against bare libopus encoding and decoding of the
// same audio in the same run. The last line is ours / reference of the CPU
// time per second of audio (1 would be no overhead at all over the codec).

#include <opus.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "audio/audio_receive_stream.h"
#include "audio/audio_send_stream.h"
#include "bench/common/summary_reporter.h"
#include "benchmark/benchmark.h"
#include "modules/audio_coding/codecs/opus/audio_encoder_opus.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"

namespace {

// The test signal, both streams and the bare codec all run at this rate, so no side pays for
// resampling the other avoids.
constexpr int kRate = 48000;
// 10 ms, 480 samples. A hundred of these are exactly the 48000 samples MakeSecond returns, so the
// last block, starting at 47520, ends at the end of the buffer.
constexpr int kBlock = kRate / 100;
constexpr int kBlocksPerSecond = 100;
constexpr uint32_t kSsrc = 4242;
constexpr int kPayloadType = 111;
constexpr double kPi = 3.14159265358979323846;

// A second of speech-like audio: two tones with a slow envelope.
std::vector<int16_t> MakeSecond() {
  std::vector<int16_t> out(kRate);
  for (int i = 0; i < kRate; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The envelope stays between 0.2 and 1.0, so the sum peaks at no more than 6000 + 2500 = 8500
    // and the cast to 16 bits cannot overflow. All three frequencies are whole numbers of hertz,
    // so the second repeats without a jump when the benchmark loops over it.
    const double envelope = 0.6 + 0.4 * std::sin(2 * kPi * 3 * t);
    out[i] = static_cast<int16_t>(
        envelope * (6000 * std::sin(2 * kPi * 220 * t) + 2500 * std::sin(2 * kPi * 1330 * t)));
  }
  return out;
}

// Joins the two streams without a network: a packet the send stream emits is parsed and handed to
// the receive stream within the same call. Both pointers are borrowed, and are set before the
// streams are started.
class Loopback : public webrtc::Transport {
 public:
  bool SendRtp(const uint8_t* packet, size_t length, const webrtc::PacketOptions&) override {
    webrtc::RtpPacketReceived parsed(map, rtc::TimeMillis());
    // A packet that does not parse, or that comes before a receiver is set, is dropped, yet the
    // sender is still told it was sent.
    if (parsed.Parse(packet, length) && receiver != nullptr) receiver->OnRtpPacket(parsed);
    return true;
  }
  // RTCP from either stream is accepted and discarded, so neither stream gets reports from the
  // other.
  bool SendRtcp(const uint8_t*, size_t) override { return true; }
  const webrtc::RtpHeaderExtensionMap* map = nullptr;
  webrtc::internal::AudioReceiveStream* receiver = nullptr;
};

void BM_AudioPathOurs(benchmark::State& state) {
  // Time moves only through AdvanceTime in the loop, so a second of audio takes as long as its
  // processing and not a real second.
  rtc::ScopedFakeClock clock;
  const std::vector<int16_t> audio = MakeSecond();
  std::vector<webrtc::RtpExtension> extensions = {
      webrtc::RtpExtension(webrtc::kUriAudioLevel, 1)};
  // The same extension list goes to the parser and to both stream configurations, so id 1 means
  // the audio level at both ends.
  webrtc::RtpHeaderExtensionMap map(extensions);
  Loopback loopback;
  loopback.map = &map;
  // Each direction has its own AudioState: the loop pushes microphone blocks into one and pulls
  // playout from the other.
  auto send_state = webrtc::AudioState::Create(webrtc::AudioState::Config());
  auto receive_state = webrtc::AudioState::Create(webrtc::AudioState::Config());
  webrtc::CallStreamDependencies deps;
  const webrtc::SdpAudioFormat format = webrtc::AudioEncoderOpusImpl::DefaultSdpFormat();

  webrtc::AudioSendStream::Config send_config(&loopback);
  send_config.rtp.ssrc = kSsrc;
  send_config.rtp.extensions = extensions;
  send_config.send_codec_spec =
      webrtc::AudioSendStream::Config::SendCodecSpec(kPayloadType, format);
  send_config.encoder_factory = webrtc::CreateBuiltinAudioEncoderFactory();
  webrtc::internal::AudioSendStream send(send_config, send_state, deps);

  webrtc::AudioReceiveStream::Config receive_config;
  // Must equal the sender's SSRC, 4242, for the packets to belong to this stream; the receiver's
  // own is 4243, so the two stay distinct.
  receive_config.rtp.remote_ssrc = kSsrc;
  receive_config.rtp.local_ssrc = kSsrc + 1;
  receive_config.rtp.extensions = extensions;
  receive_config.rtcp_send_transport = &loopback;
  receive_config.decoder_map = {{kPayloadType, format}};
  receive_config.decoder_factory = webrtc::CreateBuiltinAudioDecoderFactory();
  webrtc::internal::AudioReceiveStream receive(receive_config, receive_state, deps);
  // Set before Start, so that no packet finds the receiver null. The loopback is declared before
  // both streams and therefore outlives them.
  loopback.receiver = &receive;
  send.Start();
  receive.Start();

  std::vector<int16_t> out(kBlock);
  int64_t checksum = 0;
  for (auto _ : state) {
    // One iteration is 100 blocks of 10 ms, a full second of audio, which is what lets iterations
    // be counted as seconds below.
    for (int b = 0; b < kBlocksPerSecond; ++b) {
      uint32_t mic = 0;
      // The 2 and 1 are bytes per sample and channels.
      send_state->audio_transport()->RecordedDataIsAvailable(
          audio.data() + b * kBlock, kBlock, 2, 1, kRate, 0, 0, 0, false, mic);
      clock.AdvanceTime(10);
      size_t written = 0;
      int64_t elapsed = 0, ntp = 0;
      receive_state->audio_transport()->NeedMorePlayData(kBlock, 2, 1, kRate, out.data(), written,
                                                         &elapsed, &ntp);
      // One sample from each block keeps the played audio in use at next to no cost.
      checksum += out[kBlock / 2];
    }
  }
  benchmark::DoNotOptimize(checksum);
  send.Stop();
  receive.Stop();
  state.SetItemsProcessed(state.iterations());
  // Shows that packets really crossed the loopback; at zero, the timing would cover playout with
  // nothing to decode.
  state.counters["packets_received"] = receive.GetStats().packets_rcvd;
}
BENCHMARK(BM_AudioPathOurs)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(zelk::bench::kRepetitions);

// Encoder and decoder are created once, outside the timed loop, and keep their state from one
// iteration to the next, as the streams' codecs do.
void BM_AudioPathReference(benchmark::State& state) {
  const std::vector<int16_t> audio = MakeSecond();
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &error);
  OpusDecoder* decoder = opus_decoder_create(kRate, 1, &error);
  // The settings our stream's encoder runs with for this format.
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(webrtc::AudioEncoderOpusImpl::DefaultBitrateBps(1)));
  opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(9));
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
  // 960 samples, so 50 frames make up the same second of audio as the 100 blocks of the other
  // benchmark.
  constexpr int kFrame = kRate / 50;  // 20 ms
  std::vector<uint8_t> packet(1500);
  std::vector<int16_t> decoded(kFrame);
  int64_t checksum = 0;
  for (auto _ : state) {
    for (int f = 0; f < kRate / kFrame; ++f) {
      const int bytes = opus_encode(encoder, audio.data() + f * kFrame, kFrame, packet.data(),
                                    static_cast<opus_int32>(packet.size()));
      const int samples = opus_decode(decoder, packet.data(), bytes, decoded.data(), kFrame, 0);
      // opus_decode returns samples per channel, or a negative error code; an error adds 0 instead
      // of becoming an index. A full frame contributes sample 480.
      checksum += samples > 0 ? decoded[samples / 2] : 0;
    }
  }
  benchmark::DoNotOptimize(checksum);
  opus_encoder_destroy(encoder);
  opus_decoder_destroy(decoder);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AudioPathReference)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(zelk::bench::kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  benchmark::Initialize(&argc, argv);
  // Has to be the reporter passed to the run, since the rates are then looked up in it by the
  // benchmark functions' names.
  zelk::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // items are seconds of audio; cost is the inverse of the rate.
  const double ours_rate = reporter.Rate("BM_AudioPathOurs");
  const double ref_rate = reporter.Rate("BM_AudioPathReference");
  // A rate of 200 gives 1000 / 200 = 5 ms per second of audio; a rate of zero gives 0 instead of a
  // division by zero.
  const double ours_ms = ours_rate > 0 ? 1000.0 / ours_rate : 0.0;
  const double ref_ms = ref_rate > 0 ? 1000.0 / ref_rate : 0.0;
  printf("CPU ms per second of 48 kHz mono audio: ours (send + receive stream) %.2f, bare libopus "
         "encode+decode %.2f\n",
         ours_ms, ref_ms);
  printf("compared: CPU ms per second of audio, ours over bare libopus, median of %d runs (lower "
         "is better)\n",
         zelk::bench::kRepetitions);
  zelk::bench::PrintRatio("audio_path", ours_ms, ref_ms);
  return 0;
}
