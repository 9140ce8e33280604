/*
 * Replaces the media layer under a peer connection with recorders. FakeMediaEngine owns a voice
 * and a video engine, whose CreateMediaChannel() makes the channels; negotiation calls on a
 * channel fill its MediaChannelRecord, and incoming packets are appended there. SendSynthetic()
 * builds packets from the recorded codec and stream, so the send parameters, a send stream and the
 * network interface must be set before it. GetStats() mixes the recorded counts with fixed
 * figures. FakeCallFactory makes FakeCalls on a separate path, which the channels do not use.
 */
#ifndef PC_TEST_FAKE_MEDIA_ENGINE_H_
#define PC_TEST_FAKE_MEDIA_ENGINE_H_

// For tests of the peer connection's media plumbing: media channels that
// record what negotiation gave them and send synthetic RTP through their
// network interface, the engines that make them, and a Call that records
// what the connection tells it. No codecs run.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/call/call_factory_interface.h"
#include "call/call.h"
#include "media/base/media_channel.h"
#include "media/base/media_engine_interfaces.h"
#include "media/engine/media_engine.h"
#include "pc/media_content_description.h"

namespace webrtc {
namespace test {

inline cricket::Codec MakeCodec(int id, const char* name, int rate, int channels,
                                const char* fmtp = nullptr) {
  cricket::Codec c;
  c.id = id;
  c.name = name;
  c.clockrate = rate;
  c.channels = channels;
  // Null leaves both fields at their Codec defaults; an empty string still sets has_fmtp.
  if (fmtp) {
    c.fmtp = fmtp;
    c.has_fmtp = true;
  }
  return c;
}

// A minimal RTP packet of `size` bytes.
inline rtc::CopyOnWriteBuffer MakeRtpPacket(uint8_t pt, uint16_t seq, uint32_t ssrc, size_t size) {
  // The 12-byte fixed RTP header is the least that is built: size 5 gives 12 bytes, size 100 gives
  // the header and 88 filler bytes.
  std::vector<uint8_t> p(size < 12 ? 12 : size, 0x5a);
  // Version 2, with no padding, extension or contributing sources, so the payload starts at byte
  // 12.
  p[0] = 0x80;
  // The mask keeps the marker bit clear.
  p[1] = pt & 0x7f;
  // Header fields are big-endian: seq 0x1234 is stored as 0x12, 0x34.
  p[2] = seq >> 8;
  p[3] = seq & 0xff;
  for (int i = 0; i < 4; ++i) p[4 + i] = 0;
  p[8] = ssrc >> 24;
  p[9] = (ssrc >> 16) & 0xff;
  p[10] = (ssrc >> 8) & 0xff;
  p[11] = ssrc & 0xff;
  return rtc::CopyOnWriteBuffer(p.data(), p.size());
}

// Reads back the SSRC that MakeRtpPacket() writes at bytes 8 to 11. A packet too short for the
// header gives 0, which looks the same as a real SSRC of 0.
inline uint32_t RtpSsrc(const rtc::CopyOnWriteBuffer& p) {
  const uint8_t* d = p.cdata();
  return p.size() < 12 ? 0
                       : (uint32_t{d[8]} << 24) | (uint32_t{d[9]} << 16) | (uint32_t{d[10]} << 8) |
                             d[11];
}

// What both kinds of recording channel keep. Every member is read under mu.
struct MediaChannelRecord {
  // Also guards the channel's iface_ and seq_. It is not recursive, so a test must release it
  // before calling a channel method that locks.
  std::mutex mu;
  cricket::MediaChannelParameters send_params;
  cricket::MediaChannelParameters recv_params;
  // In order of addition, duplicates included; SendSynthetic() uses the front entry.
  std::vector<cricket::StreamParams> send_streams;
  std::vector<cricket::StreamParams> recv_streams;
  bool sending = false;
  bool playout = false;
  bool ready_to_send = false;
  std::vector<rtc::CopyOnWriteBuffer> rtp;
  std::vector<rtc::CopyOnWriteBuffer> rtcp;
  // Totals for the whole channel, not per stream; only packets that SendPacket() accepted count.
  size_t sent_rtp = 0;
  size_t sent_bytes = 0;
  // Audio: enable per SSRC. Video: source and sink per SSRC.
  std::map<uint32_t, bool> audio_send;
  // The pointers are borrowed. Setting null keeps the key with a null value, so a test should
  // check the value rather than the key's presence.
  std::map<uint32_t, rtc::VideoSourceInterface<VideoFrame>*> video_sources;
  std::map<uint32_t, rtc::VideoSinkInterface<VideoFrame>*> sinks;
  rtc::VideoSinkInterface<VideoFrame>* default_sink = nullptr;
};

// Holds what voice and video share; Base is the channel interface to implement, so one body serves
// both.
template <class Base>
class RecordingMediaChannel : public Base {
 public:
  MediaChannelRecord record;

  void SetInterface(cricket::MediaChannel::NetworkInterface* iface) override {
    std::lock_guard<std::mutex> lock(record.mu);
    // Borrowed, so it must stay valid until it is replaced. With null here, the send methods
    // return false.
    iface_ = iface;
  }
  void OnPacketReceived(rtc::CopyOnWriteBuffer packet, int64_t) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.rtp.push_back(packet);
  }
  void OnRtcpReceived(rtc::CopyOnWriteBuffer packet, int64_t) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.rtcp.push_back(packet);
  }
  void OnReadyToSend(bool ready) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.ready_to_send = ready;
  }
  bool AddSendStream(const cricket::StreamParams& sp) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.send_streams.push_back(sp);
    return true;
  }
  bool RemoveSendStream(uint32_t ssrc) override {
    std::lock_guard<std::mutex> lock(record.mu);
    return Erase(&record.send_streams, ssrc);
  }
  bool AddRecvStream(const cricket::StreamParams& sp) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.recv_streams.push_back(sp);
    return true;
  }
  bool RemoveRecvStream(uint32_t ssrc) override {
    std::lock_guard<std::mutex> lock(record.mu);
    return Erase(&record.recv_streams, ssrc);
  }
  RtpParameters GetRtpSendParameters(uint32_t) const override { return RtpParameters(); }
  bool SetRtpSendParameters(uint32_t, const RtpParameters&) override { return true; }

  // Sends `count` packets on the first send stream with the first send
  // codec's payload type; the first one carries a transport-wide id.
  bool SendSynthetic(int count, size_t size) {
    // The lock stays held across SendPacket(), so the interface must not call back into this
    // channel on the same thread.
    std::lock_guard<std::mutex> lock(record.mu);
    // These come from earlier calls to SetInterface(), AddSendStream() and SetSendParameters(); if
    // one is missing, nothing is sent.
    if (!iface_ || record.send_streams.empty() || record.send_params.codecs.empty()) return false;
    // seq_ runs on across calls; the 16-bit cast wraps the number in the packet from 65535 to 0.
    for (int i = 0; i < count; ++i) {
      rtc::CopyOnWriteBuffer p =
          MakeRtpPacket(static_cast<uint8_t>(record.send_params.codecs[0].id),
                        static_cast<uint16_t>(seq_++), record.send_streams[0].first_ssrc(), size);
      PacketOptions options;
      // seq_ was already advanced above, so the first packet of a new channel has sequence number
      // 0 and id 1001. If that call sent three packets, the next one starts with id 1004. The rest
      // of each batch carries -1.
      options.packet_id = i == 0 ? 1000 + seq_ : -1;
      // A refusal stops the batch: packets already sent stay counted, and the refused one has
      // still used up its sequence number.
      if (!iface_->SendPacket(&p, options)) return false;
      ++record.sent_rtp;
      record.sent_bytes += p.size();
    }
    return true;
  }
  bool SendSyntheticRtcp() {
    std::lock_guard<std::mutex> lock(record.mu);
    if (!iface_ || record.send_streams.empty()) return false;
    uint32_t ssrc = record.send_streams[0].first_ssrc();
    // A receiver report (type 201) with no report blocks. The length field counts 32-bit words
    // minus one: 8 bytes are 2 words, hence 1.
    uint8_t rr[8] = {0x80, 201, 0, 1, uint8_t(ssrc >> 24), uint8_t(ssrc >> 16),
                     uint8_t(ssrc >> 8), uint8_t(ssrc)};
    rtc::CopyOnWriteBuffer p(rr, sizeof(rr));
    // Not added to sent_rtp or sent_bytes, which stay RTP figures.
    return iface_->SendRtcp(&p);
  }

 protected:
  // Matches on the first SSRC alone and removes one entry, so a stream named by a secondary SSRC
  // is not found and gives false. The caller must hold the record's lock.
  static bool Erase(std::vector<cricket::StreamParams>* v, uint32_t ssrc) {
    for (auto it = v->begin(); it != v->end(); ++it) {
      if (it->first_ssrc() == ssrc) {
        v->erase(it);
        return true;
      }
    }
    return false;
  }
  // Takes no lock itself: GetStats() calls it with mu held, and locking again would deadlock. It
  // scans every packet kept so far.
  size_t ReceivedFrom(uint32_t ssrc) {
    size_t n = 0;
    for (const auto& p : record.rtp) n += RtpSsrc(p) == ssrc;
    return n;
  }

  cricket::MediaChannel::NetworkInterface* iface_ = nullptr;
  int seq_ = 0;
};

class RecordingVoiceChannel : public RecordingMediaChannel<cricket::VoiceMediaChannel> {
 public:
  bool SetSendParameters(const cricket::AudioSendParameters& params) override {
    std::lock_guard<std::mutex> lock(record.mu);
    // Replaces the earlier set whole; its first codec gives synthetic packets their payload type.
    record.send_params = params;
    return true;
  }
  bool SetRecvParameters(const cricket::AudioRecvParameters& params) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.recv_params = params;
    return true;
  }
  void SetPlayout(bool playout) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.playout = playout;
  }
  void SetSend(bool send) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.sending = send;
  }
  bool SetAudioSend(uint32_t ssrc, bool enable, const cricket::AudioOptions*) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.audio_send[ssrc] = enable;
    return true;
  }
  bool SetOutputVolume(uint32_t, double) override { return true; }
  // Appends to `info` without clearing it, so a caller that reuses one keeps the earlier entries
  // as well.
  bool GetStats(cricket::VoiceMediaInfo* info) override {
    std::lock_guard<std::mutex> lock(record.mu);
    for (const auto& sp : record.send_streams) {
      cricket::VoiceSenderInfo s;
      s.ssrc = sp.first_ssrc();
      s.stats.local_ssrc = s.ssrc;
      s.stats.packets_sent = static_cast<uint32_t>(record.sent_rtp);
      // Each synthetic packet has a 12-byte header, so the total can be split: 3 packets counted
      // at 100 bytes each make 300 bytes, 264 of payload and 36 of header.
      s.stats.payload_bytes_sent = static_cast<int64_t>(record.sent_bytes) - 12 * record.sent_rtp;
      s.stats.header_and_padding_bytes_sent = 12 * record.sent_rtp;
      s.stats.packets_lost = 0;
      s.stats.rtt_ms = 5;
      s.stats.audio_level = 1234;
      s.stats.codec_name = "opus";
      info->senders.push_back(s);
    }
    for (const auto& sp : record.recv_streams) {
      cricket::VoiceReceiverInfo r;
      r.ssrc = sp.first_ssrc();
      r.stats.remote_ssrc = r.ssrc;
      r.stats.packets_rcvd = static_cast<uint32_t>(ReceivedFrom(r.ssrc));
      // A flat 100 bytes per packet, whatever its real size: 4 packets report 400.
      r.stats.payload_bytes_rcvd = r.stats.packets_rcvd * 100;
      r.stats.packets_lost = 0;
      r.stats.total_samples_received = 48000;
      // 480 of the 48000 samples above make a concealment ratio of 1 percent.
      r.stats.concealed_samples = 480;
      r.stats.concealment_events = 2;
      info->receivers.push_back(r);
    }
    return true;
  }
};

class RecordingVideoChannel : public RecordingMediaChannel<cricket::VideoMediaChannel> {
 public:
  bool SetSendParameters(const cricket::VideoSendParameters& params) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.send_params = params;
    return true;
  }
  bool SetRecvParameters(const cricket::VideoRecvParameters& params) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.recv_params = params;
    return true;
  }
  bool SetSend(bool send) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.sending = send;
    return true;
  }
  bool SetVideoSend(uint32_t ssrc, const cricket::VideoOptions*,
                    rtc::VideoSourceInterface<VideoFrame>* source) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.video_sources[ssrc] = source;
    return true;
  }
  bool SetSink(uint32_t ssrc, rtc::VideoSinkInterface<VideoFrame>* sink) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.sinks[ssrc] = sink;
    return true;
  }
  void SetDefaultSink(rtc::VideoSinkInterface<VideoFrame>* sink) override {
    std::lock_guard<std::mutex> lock(record.mu);
    record.default_sink = sink;
  }
  void RequestRecvKeyFrame(uint32_t) override {}
  bool GetStats(cricket::VideoMediaInfo* info) override {
    std::lock_guard<std::mutex> lock(record.mu);
    for (const auto& sp : record.send_streams) {
      cricket::VideoSenderInfo s;
      s.ssrcs.push_back(sp.first_ssrc());
      VideoSendStream::StreamStats sub;
      sub.width = 320;
      sub.height = 180;
      sub.packets_sent = static_cast<uint32_t>(record.sent_rtp);
      sub.payload_bytes_sent = static_cast<int64_t>(record.sent_bytes);
      sub.total_bitrate_bps = 250000;
      sub.packets_lost = 0;
      sub.rtt_ms = 7;
      // Keyed by the same SSRC that is listed in ssrcs, so a reader can match the entry to its
      // stream.
      s.stats.substreams[sp.first_ssrc()] = sub;
      s.stats.encode_frame_rate = 15;
      s.stats.input_frame_rate = 15;
      s.stats.target_media_bitrate_bps = 240000;
      info->senders.push_back(s);
    }
    for (const auto& sp : record.recv_streams) {
      cricket::VideoReceiverInfo r;
      r.ssrc = sp.first_ssrc();
      r.stats.packets_rcvd = static_cast<uint32_t>(ReceivedFrom(r.ssrc));
      r.stats.payload_bytes_rcvd = r.stats.packets_rcvd * 100;
      r.stats.width = 320;
      r.stats.height = 180;
      r.stats.network_frame_rate = 15;
      info->receivers.push_back(r);
    }
    return true;
  }
};

// Every channel made is kept (not owned) so a test can look at it.
class FakeVoiceEngine : public cricket::VoiceEngineInterface {
 public:
  void Init() override {}
  rtc::scoped_refptr<AudioState> GetAudioState() const override { return nullptr; }
  cricket::VoiceMediaChannel* CreateMediaChannel(Call*, const cricket::MediaConfig&,
                                                 const cricket::AudioOptions&) override {
    // The raw pointer passes ownership of the new channel to the caller.
    return new RecordingVoiceChannel();
  }
  const std::vector<cricket::Codec>& send_codecs() const override { return codecs_; }
  const std::vector<cricket::Codec>& recv_codecs() const override { return codecs_; }
  std::vector<RtpExtension> GetRtpHeaderExtensions() const override {
    // The mid extension has id 4 here and in the video engine, so both kinds agree when they share
    // a bundled transport.
    return {RtpExtension("urn:ietf:params:rtp-hdrext:ssrc-audio-level", 1),
            RtpExtension("urn:ietf:params:rtp-hdrext:sdes:mid", 4)};
  }
  bool StartAecDump(FILE* file, int64_t) override {
    // The file is taken over even though no dump is made: it is closed here, so the caller must
    // not use or close it after the false.
    if (file) fclose(file);
    return false;
  }
  void StopAecDump() override {}

 private:
  std::vector<cricket::Codec> codecs_ = {MakeCodec(111, "opus", 48000, 2, "minptime=10")};
};

class FakeVideoEngine : public cricket::VideoEngineInterface {
 public:
  // DefaultCodecs() is static, so it needs nothing of the object still being built.
  FakeVideoEngine() : codecs_(DefaultCodecs()) {}
  explicit FakeVideoEngine(std::vector<cricket::Codec> codecs) : codecs_(std::move(codecs)) {}
  cricket::VideoMediaChannel* CreateMediaChannel(Call*, const cricket::MediaConfig&,
                                                 const cricket::VideoOptions&) override {
    return new RecordingVideoChannel();
  }
  std::vector<cricket::Codec> send_codecs() const override { return codecs_; }
  std::vector<cricket::Codec> recv_codecs() const override { return codecs_; }
  std::vector<RtpExtension> GetRtpHeaderExtensions() const override {
    return {RtpExtension("urn:ietf:params:rtp-hdrext:sdes:mid", 4),
            RtpExtension("urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id", 10)};
  }

  static std::vector<cricket::Codec> DefaultCodecs() {
    // apt=96 ties the rtx entry to the payload type of VP8, so the two numbers must change
    // together. Video codecs have no audio channels, hence 0.
    return {MakeCodec(96, "VP8", 90000, 0), MakeCodec(97, "rtx", 90000, 0, "apt=96"),
            MakeCodec(35, "flexfec-03", 90000, 0, "repair-window=10000000")};
  }

 private:
  const std::vector<cricket::Codec> codecs_;
};

class FakeMediaEngine : public cricket::MediaEngineInterface {
 public:
  FakeMediaEngine() = default;
  // With these video codecs instead of the default ones.
  explicit FakeMediaEngine(std::vector<cricket::Codec> video_codecs)
      : video_(std::move(video_codecs)) {}
  bool Init() override { return true; }
  const cricket::MediaEngineDependencies& dependencies() const override { return deps_; }
  // Points to a member, so it is valid only while this media engine lives.
  cricket::VoiceEngineInterface* voice() override { return &voice_; }
  cricket::VideoEngineInterface* video() override { return &video_; }

 private:
  cricket::MediaEngineDependencies deps_;
  FakeVoiceEngine voice_;
  FakeVideoEngine video_;
};

// Records what the connection tells its Call; makes no streams.
class FakeCall : public Call {
 public:
  // Like the other create methods here, gives null, so there is no stream for the matching destroy
  // method to free.
  AudioSendStream* CreateAudioSendStream(const AudioSendStream::Config&) override {
    return nullptr;
  }
  void DestroyAudioSendStream(AudioSendStream*) override {}
  AudioReceiveStream* CreateAudioReceiveStream(const AudioReceiveStream::Config&) override {
    return nullptr;
  }
  void DestroyAudioReceiveStream(AudioReceiveStream*) override {}
  VideoSendStream* CreateVideoSendStream(VideoSendStream::Config,
                                         const VideoEncoderConfig&) override {
    return nullptr;
  }
  void DestroyVideoSendStream(VideoSendStream*) override {}
  VideoReceiveStream* CreateVideoReceiveStream(VideoReceiveStream::Config) override {
    return nullptr;
  }
  void DestroyVideoReceiveStream(VideoReceiveStream*) override {}
  PacketReceiver* Receiver() override { return nullptr; }
  Stats GetStats() const override {
    Stats s;
    // Fixed figures, so a test can expect exactly 300000 and 500000.
    s.send_bandwidth_bps = 300000;
    s.recv_bandwidth_bps = 500000;
    return s;
  }
  void SignalChannelNetworkState(cricket::MediaType, NetworkState state) override {
    std::lock_guard<std::mutex> lock(mu);
    // The media type is ignored: the last call decides for audio and video alike.
    network_up = state == NetworkState::kNetworkUp;
  }
  void OnTransportOverheadChanged(cricket::MediaType, int overhead) override {
    std::lock_guard<std::mutex> lock(mu);
    transport_overhead = overhead;
  }
  void OnSentPacket(int64_t packet_id, int64_t) override {
    std::lock_guard<std::mutex> lock(mu);
    // Ids are kept unfiltered and in call order, repeats included.
    sent_packet_ids.push_back(packet_id);
  }
  void SetBitrateConstraints(const BitrateConstraints&) override {}
  // The engine's added operations: only counted here.
  bool SendSEIMsg(const char*, int) override { return false; }
  void SetVideoEncoderMirror(int) override {}
  void SetVideoEncoderRotation(int) override {}
  void SetSeiObserver(SeiObserver*) override {}
  void SetFirstMediaFrameObserver(FirstMediaFrameObserver*) override {}
  void RequestKeyframe() override {
    std::lock_guard<std::mutex> lock(mu);
    ++keyframe_requests;
  }
  void SetStatisticsObserver(StreamStatisticsObserver*) override {}
  void UpdateRemoteExpectBitrate(int) override {}
  void UpdatePublisherQos(int, int) override {}
  void EnableVideoEncoder(bool, int) override {}
  void SetStreamRole(bool) override {}
  void SetUserEnableSvc(bool) override {}
  void SetCustomEncodedDataDependencies(const CustomEncodedDataDependencies&) override {}
  void AddAudioPlayerSource(AudioMixer::Source*) override {}
  void RemoveAudioPlayerSource(AudioMixer::Source*) override {}

  // Guards the four fields below; a test should hold it while reading them if the connection may
  // still call from another thread.
  std::mutex mu;
  bool network_up = false;
  int transport_overhead = 0;
  std::vector<int64_t> sent_packet_ids;
  int keyframe_requests = 0;
};

// Hands out FakeCalls and keeps a pointer to each (owned by their
// connection).
class FakeCallFactory : public CallFactoryInterface {
 public:
  std::unique_ptr<Call> CreateCall(const Call::Config&) override {
    // Held as a FakeCall so that get() gives tests the derived type; the return moves ownership to
    // the caller as a Call.
    auto call = std::make_unique<FakeCall>();
    std::lock_guard<std::mutex> lock(mu);
    calls.push_back(call.get());
    return call;
  }
  std::mutex mu;
  // Entries are not removed when a call is destroyed, so use one only while its owner keeps it
  // alive.
  std::vector<FakeCall*> calls;
};

}  // namespace test
}  // namespace webrtc

#endif  // PC_TEST_FAKE_MEDIA_ENGINE_H_
