/*
 * Sends encoded images as RTP, with one layer per configured media SSRC, and passes RTCP feedback
 * back to the owner. The constructor builds each layer's FEC generator, RTP/RTCP module and
 * packetiser and joins them by raw pointers, so their order of creation and destruction matters.
 * An image picks its layer by spatial index, gets its header from BuildHeader, which advances that
 * layer's counters, and leaves through SendVideo. Frames come in on the encoder queue while
 * GetStats runs on the worker, hence the atomics and rate_lock.
 */
#include "video/rtp_video_sender.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <deque>

#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "video/fec_generator_choice.h"

namespace webrtc {
namespace {

// Packets kept for NACK by send bitrate.
constexpr int64_t kLowStorageMaxKbps = 1000;
constexpr int64_t kMidStorageMaxKbps = 2000;
constexpr size_t kLowStoragePackets = 800;
constexpr size_t kMidStoragePackets = 1600;
constexpr size_t kHighStoragePackets = 2400;
// Fifteen bits, which keeps the int16_t picture id between 0 and 32767 and never negative.
constexpr int16_t kPictureIdMask = 0x7FFF;
// A frame this many times the layer's average size counts as huge; the
// average follows the last few dozen frames.
constexpr double kHugeFrameFactor = 2.5;
constexpr double kFrameSizeSmoothing = 1.0 / 32;
constexpr int64_t kRateWindowMs = 1000;

// Case is ignored, and a name other than these two gives the generic codec.
VideoCodecType CodecOfName(const std::string& name) {
  if (strcasecmp(name.c_str(), "VP8") == 0) return kVideoCodecVP8;
  if (strcasecmp(name.c_str(), "H264") == 0) return kVideoCodecH264;
  return kVideoCodecGeneric;
}

// Relies on times being added in order, so the expired ones are at the front. An age of exactly
// 1000 ms is out: at 5000, the entry 4000 goes and 4001 stays.
void TrimToRateWindow(std::deque<int64_t>* times, int64_t now_ms) {
  while (!times->empty() && now_ms - times->front() >= kRateWindowMs) times->pop_front();
}

bool HasExtension(const std::vector<RtpExtension>& extensions, const char* uri) {
  for (const RtpExtension& e : extensions)
    if (e.uri == uri) return true;
  return false;
}

}  // namespace

// Forwards the RTCP events of one layer's module to the sender. The back pointer is not owned; it
// stays valid because the sender owns the layer that holds this observer.
class RtpVideoSender::LayerObserver : public RtcpReceiverObserver {
 public:
  explicit LayerObserver(RtpVideoSender* owner) : owner_(owner) {}
  void OnKeyFrameRequest(uint32_t media_ssrc) override { owner_->OnLayerKeyFrameRequest(media_ssrc); }
  void OnReportBlocks(const std::vector<rtcp::ReportBlock>& blocks, int64_t rtt_ms) override {
    owner_->OnLayerReportBlocks(blocks, rtt_ms);
  }

 private:
  RtpVideoSender* const owner_;
};

// Member order matters: members are destroyed in reverse, so `rtp` goes before the `observer` and
// `fec` objects it was given raw pointers to, and `video` goes before `rtp`.
struct RtpVideoSender::Layer {
  uint32_t ssrc = 0;
  std::unique_ptr<VideoFecGenerator> fec;
  std::unique_ptr<LayerObserver> observer;
  std::unique_ptr<ModuleRtpRtcpImpl> rtp;
  std::unique_ptr<RTPSenderVideo> video;
  // Per-layer payload state, on the encoder queue.
  int16_t picture_id = 0;
  uint8_t tl0_pic_idx = 0;
  bool first_frame = true;
  // Encoded size of the frames so far, smoothed; on the encoder queue.
  double average_frame_bytes = 0;
  // Read by GetStats on the worker.
  std::atomic<uint32_t> frames_encoded{0};
  std::atomic<uint32_t> key_frames_sent{0};
  std::atomic<uint32_t> huge_frames_sent{0};
  // Send times of the last second's frames: written on the encoder
  // queue, read by GetStats.
  mutable Mutex rate_lock;
  mutable std::deque<int64_t> sent_frame_times_ms;
};

RtpVideoSender::RtpVideoSender(const VideoSendStream::Config& config,
                               RtpTransportControllerSendInterface* transport,
                               rtc::Thread* worker_thread, Observer observer)
    : config_(config), observer_(std::move(observer)) {
  const auto& rtp = config_.rtp;
  const bool nack = rtp.nack.rtp_history_ms > 0;
  // Within a layer, the generator and observer must exist before the module that takes their
  // addresses, and the module before the packetiser that uses its sender. These objects live on
  // the heap, so moving the layer pointer into layers_ leaves the addresses valid.
  for (size_t i = 0; i < rtp.ssrcs.size(); ++i) {
    auto layer = std::make_unique<Layer>();
    layer->ssrc = rtp.ssrcs[i];
    // There may be fewer rids than SSRCs; the layers beyond the list get an empty one.
    const std::string rid = i < rtp.rids.size() ? rtp.rids[i] : "";
    layer->fec = MaybeCreateFecGenerator(rtp, layer->ssrc, rid);
    layer->observer = std::make_unique<LayerObserver>(this);
    layer->picture_id = static_cast<int16_t>(rtc::CreateRandomId() & kPictureIdMask);
    layer->tl0_pic_idx = static_cast<uint8_t>(rtc::CreateRandomId());

    ModuleRtpRtcpImpl::Configuration mc;
    mc.audio = false;
    mc.local_media_ssrc = layer->ssrc;
    // RTX needs an SSRC at the same index and both payload types set. The sign checks also guard
    // the casts, since -1 would turn into payload type 255.
    if (i < rtp.rtx.ssrcs.size() && rtp.rtx.payload_type >= 0 && rtp.payload_type >= 0) {
      mc.rtx_send_ssrc = rtp.rtx.ssrcs[i];
      mc.rtx_payload_types[static_cast<uint8_t>(rtp.payload_type)] =
          static_cast<uint8_t>(rtp.rtx.payload_type);
      if (rtp.ulpfec.red_payload_type >= 0 && rtp.ulpfec.red_rtx_payload_type >= 0) {
        mc.rtx_payload_types[static_cast<uint8_t>(rtp.ulpfec.red_payload_type)] =
            static_cast<uint8_t>(rtp.ulpfec.red_rtx_payload_type);
      }
    }
    if (layer->fec) {
      mc.fec_ssrc = layer->fec->FecSsrc();
      mc.fec_generator = layer->fec.get();
    }
    mc.cname = rtp.c_name;
    mc.mid = rtp.mid;
    mc.rid = rid;
    mc.max_packet_size = rtp.max_packet_size;
    mc.extensions = rtp.extensions;
    // With NACK on, the history starts at the smallest size and UpdateStorage adjusts it to the
    // bitrate. With NACK off it is 0 and UpdateStorage leaves it alone.
    mc.packet_history_size = nack ? kLowStoragePackets : 0;
    mc.outgoing_transport = config_.send_transport;
    // `transport` may be null; the pacer, router and feedback fields then keep their defaults, and
    // send_transport is set either way.
    if (transport != nullptr) {
      mc.paced_sender = transport->packet_sender();
      mc.packet_router = transport->packet_router();
      mc.transport_feedback_observer = transport->transport_feedback_observer();
    }
    mc.rtcp_observer = layer->observer.get();
    mc.process_thread = worker_thread;
    layer->rtp = std::make_unique<ModuleRtpRtcpImpl>(mc);

    RTPSenderVideo::Config vc;
    vc.rtp_sender = layer->rtp->RtpSender();
    vc.fec_protect = layer->fec != nullptr;
    layer->video = std::make_unique<RTPSenderVideo>(vc);
    layers_.push_back(std::move(layer));
  }
}

RtpVideoSender::~RtpVideoSender() {
  // The packetisers go before the modules whose senders they use.
  for (auto& layer : layers_) layer->video.reset();
}

void RtpVideoSender::SetActive(bool active) {
  {
    // The lock covers the flag alone and is released before the modules are called, so lock_ is
    // not held while they change state.
    MutexLock lock(&lock_);
    active_ = active;
  }
  for (auto& layer : layers_) layer->rtp->SetSendingStatus(active);
}

bool RtpVideoSender::IsActive() const {
  MutexLock lock(&lock_);
  return active_;
}

// Call it once per frame and in sending order: besides filling the header it advances the layer's
// picture id and TL0 index, so a second call for the same frame would skip numbers.
RTPVideoHeader RtpVideoSender::BuildHeader(Layer* layer, const EncodedImage& image,
                                           const CodecSpecificInfo* codec_specific) {
  RTPVideoHeader header;
  header.frame_type = image._frameType;
  // Without codec details from the encoder, the codec comes from the configured payload name and
  // the frame is treated as having no temporal layers.
  header.codec = codec_specific ? codec_specific->codecType : CodecOfName(config_.rtp.payload_name);
  header.width = static_cast<int>(image._encodedWidth);
  header.height = static_cast<int>(image._encodedHeight);
  header.rotation = image.rotation_;
  header.content_type = image.content_type_;
  header.h264_packetization_mode = config_.rtp.h264_packetization_mode == 0
                                       ? H264PacketizationMode::SingleNalUnit
                                       : H264PacketizationMode::NonInterleaved;
  const bool key = image._frameType == VideoFrameType::kVideoFrameKey;
  uint8_t temporal_idx = kNoTemporalIdx;
  bool layer_sync = false;
  if (codec_specific && header.codec == kVideoCodecVP8) {
    temporal_idx = codec_specific->codecSpecific.VP8.temporalIdx;
    layer_sync = codec_specific->codecSpecific.VP8.layerSync;
  } else if (codec_specific && header.codec == kVideoCodecH264) {
    temporal_idx = codec_specific->codecSpecific.H264.temporal_idx;
    layer_sync = codec_specific->codecSpecific.H264.base_layer_sync;
  }
  // TL0PICIDX counts base-layer frames; the first frame keeps the start.
  const bool base_layer = temporal_idx == kNoTemporalIdx || temporal_idx == 0;
  // With a start value of 10, frames of temporal index 0, 2, 1, 2, 0 carry 10, 10, 10, 10, 11.
  // Upper-layer frames thus name the base frame they follow. The uint8_t wraps from 255 to 0.
  if (!layer->first_frame && base_layer) ++layer->tl0_pic_idx;
  // The sum is done as int and then masked, so 32767 is followed by 0 without overflowing int16_t.
  if (!layer->first_frame) layer->picture_id = (layer->picture_id + 1) & kPictureIdMask;
  layer->first_frame = false;

  if (header.codec == kVideoCodecVP8) {
    header.vp8.pictureId = layer->picture_id;
    header.vp8.nonReference = codec_specific && codec_specific->codecSpecific.VP8.nonReference;
    // For a frame without temporal layers these three fields keep their defaults; the picture id
    // is set regardless.
    if (temporal_idx != kNoTemporalIdx) {
      header.vp8.temporalIdx = temporal_idx;
      header.vp8.tl0PicIdx = layer->tl0_pic_idx;
      header.vp8.layerSync = layer_sync;
    }
    if (codec_specific) header.vp8.keyIdx = codec_specific->codecSpecific.VP8.keyIdx;
  }
  if (HasExtension(config_.rtp.extensions, kUriFrameMarking)) {
    // A stream without layers is all base layer.
    FrameMarking marking;
    marking.temporal_id = temporal_idx == kNoTemporalIdx ? 0 : temporal_idx;
    marking.layer_id = 0;
    marking.tl0_pic_idx = layer->tl0_pic_idx;
    // A key frame does not carry the sync flag, even when the encoder set it.
    marking.base_layer_sync = layer_sync && !key;
    header.frame_marking = marking;
  }
  if (image.timing_.flags != 0xff) {
    header.video_timing.flags = image.timing_.flags;
    // Offsets count from the capture time and must fit 16 bits. Capture at 1000 and encode start
    // at 1005 give 5; a time before capture gives 0 and one more than 65535 ms later gives 65535.
    const auto delta = [&](int64_t t) {
      return static_cast<uint16_t>(std::clamp<int64_t>(t - image.capture_time_ms_, 0, 0xFFFF));
    };
    header.video_timing.encode_start_delta_ms = delta(image.timing_.encode_start_ms);
    header.video_timing.encode_finish_delta_ms = delta(image.timing_.encode_finish_ms);
  }
  return header;
}

EncodedImageCallback::Result RtpVideoSender::OnEncodedImage(const EncodedImage& image,
                                                            const CodecSpecificInfo* codec_specific) {
  // An image without a spatial index belongs to layer 0. An index beyond the configured layers is
  // refused, not mapped to another layer.
  const size_t index = image.SpatialIndex().value_or(0);
  if (index >= layers_.size() || !IsActive())
    return EncodedImageCallback::Result(EncodedImageCallback::Result::ERROR_SEND_FAILED);
  Layer* layer = layers_[index].get();
  // IsActive speaks for the whole sender, this for the one module. Both come before BuildHeader,
  // so a frame refused here uses up no picture id.
  if (!layer->rtp->Sending())
    return EncodedImageCallback::Result(EncodedImageCallback::Result::ERROR_SEND_FAILED);
  const RTPVideoHeader header = BuildHeader(layer, image, codec_specific);
  const bool sent =
      layer->video->SendVideo(config_.rtp.payload_type, header.codec, image.Timestamp(),
                              image.capture_time_ms_, image.data(), image.size(), header);
  if (!sent)
    return EncodedImageCallback::Result(EncodedImageCallback::Result::ERROR_SEND_FAILED);
  // From here on the frame has been accepted by SendVideo; the counters, the frame rate and the
  // size average ignore frames that failed.
  ++layer->frames_encoded;
  if (image._frameType == VideoFrameType::kVideoFrameKey) ++layer->key_frames_sent;
  {
    const int64_t now = rtc::TimeMillis();
    MutexLock lock(&layer->rate_lock);
    layer->sent_frame_times_ms.push_back(now);
    TrimToRateWindow(&layer->sent_frame_times_ms, now);
  }
  // The frame is compared with the average before it is mixed in. At an average of 4000 bytes, a
  // frame of 10000 just counts as huge and then moves the average by 6000 / 32 to 4187.5, so one
  // huge frame hardly shifts the bar. The first frame has nothing to compare with and sets the
  // average itself.
  const double bytes = static_cast<double>(image.size());
  if (layer->average_frame_bytes > 0 && bytes >= kHugeFrameFactor * layer->average_frame_bytes)
    ++layer->huge_frames_sent;
  layer->average_frame_bytes = layer->average_frame_bytes > 0
                                   ? layer->average_frame_bytes +
                                         (bytes - layer->average_frame_bytes) * kFrameSizeSmoothing
                                   : bytes;
  return EncodedImageCallback::Result(EncodedImageCallback::Result::OK, image.Timestamp());
}

void RtpVideoSender::DeliverRtcp(const uint8_t* packet, size_t length) {
  // No layer is picked here: every module gets the whole packet.
  for (auto& layer : layers_) layer->rtp->IncomingRtcpPacket(packet, length);
}

void RtpVideoSender::SetFecEnabled(int flag, int value) {
  for (auto& layer : layers_)
    if (layer->fec) layer->fec->SetFecEnabled(flag, value);
}

size_t RtpVideoSender::StorageForBitrate(int64_t bitrate_bps) {
  // Integer division drops the remainder, so 1000999 bps is still 1000 kbps and keeps 800 packets,
  // while 1001000 bps moves up to 1600.
  const int64_t kbps = bitrate_bps / 1000;
  if (kbps <= kLowStorageMaxKbps) return kLowStoragePackets;
  if (kbps <= kMidStorageMaxKbps) return kMidStoragePackets;
  return kHighStoragePackets;
}

size_t RtpVideoSender::UpdateStorage(int64_t bitrate_bps) {
  RTC_LOG(LS_INFO) << "[tcc] UpdateStorage:" << layers_.size();
  const size_t packets = StorageForBitrate(bitrate_bps);
  // The returned count follows the bitrate even when NACK is off and no history was resized.
  if (config_.rtp.nack.rtp_history_ms > 0) {
    for (auto& layer : layers_) layer->rtp->PacketHistory()->SetStorePackets(packets);
  }
  return packets;
}

void RtpVideoSender::SetFirstFrameObserver(std::function<void()> observer) {
  // Only the first layer's first frame counts.
  if (!layers_.empty()) layers_[0]->video->SetFirstFrameObserver(std::move(observer));
}

bool RtpVideoSender::HasFec() const {
  for (const auto& layer : layers_)
    if (layer->fec) return true;
  return false;
}

uint32_t RtpVideoSender::GetRetransmissionBitrateBps() const {
  uint32_t total = 0;
  for (const auto& layer : layers_) {
    // The egress keeps one send rate over every kind; the retransmitted
    // share is the byte ratio.
    const ModuleRtpRtcpImpl::Stats stats = layer->rtp->GetStats();
    // At a send rate of 1000000 bps, with 900000 media bytes, 100000 retransmitted and no FEC, the
    // result is 100000 bps.
    const int64_t all = stats.media.bytes + stats.retransmitted.bytes + stats.fec.bytes;
    const std::optional<int64_t> rate = layer->rtp->RtpEgress()->SendBitrateBps();
    // Without any bytes yet the layer is skipped, which avoids dividing by zero. Multiplying first
    // matters too, as the ratio alone would truncate to 0.
    if (rate && all > 0)
      total += static_cast<uint32_t>(*rate * stats.retransmitted.bytes / all);
  }
  return total;
}

std::map<uint32_t, VideoSendStream::StreamStats> RtpVideoSender::GetStats() const {
  std::map<uint32_t, VideoSendStream::StreamStats> out;
  for (const auto& layer : layers_) {
    const ModuleRtpRtcpImpl::Stats s = layer->rtp->GetStats();
    VideoSendStream::StreamStats& st = out[layer->ssrc];
    st.type = VideoSendStream::StreamStats::StreamType::kMedia;
    st.packets_sent = static_cast<uint32_t>(s.media.packets + s.retransmitted.packets + s.fec.packets);
    st.payload_bytes_sent = s.media.bytes;
    st.retransmitted_packets_sent = static_cast<uint32_t>(s.retransmitted.packets);
    st.fec_packets_sent = static_cast<uint32_t>(s.fec.packets);
    st.nacks_received = s.nack_packets_received;
    st.plis_received = s.key_frame_requests_received;
    // -1 tells the reader of the stats that no round trip time is known yet.
    st.rtt_ms = s.rtt_ms.value_or(-1);
    st.fec_enabled = layer->fec != nullptr;
    st.frames_encoded = layer->frames_encoded;
    st.key_frames_sent = layer->key_frames_sent;
    {
      MutexLock lock(&layer->rate_lock);
      // Trimming here as well as on sending lets the rate fall to 0 once frames stop; otherwise
      // the last second's count would stay. The window is one second long, so the number of
      // entries is the frame rate.
      TrimToRateWindow(&layer->sent_frame_times_ms, rtc::TimeMillis());
      st.sent_frame_rate = static_cast<int>(layer->sent_frame_times_ms.size());
    }
    st.huge_frames_sent = layer->huge_frames_sent;
    if (layer->fec) st.fec_bitrate_bps = static_cast<int>(layer->fec->CurrentFecRate());
    if (s.last_report_block) {
      st.packets_lost = s.last_report_block->block.cumulative_lost();
      // The block gives the loss in 1/256 steps: 64 becomes 0.25. Without a report block both loss
      // fields keep their defaults.
      st.fraction_lost = s.last_report_block->block.fraction_lost() / 256.0f;
    }
    const std::optional<int64_t> rate = layer->rtp->RtpEgress()->SendBitrateBps();
    st.total_bitrate_bps = static_cast<int>(rate.value_or(0));
  }
  return out;
}

int RtpVideoSender::ProtectionRequest(const FecProtectionParams* delta_params,
                                      const FecProtectionParams* key_params,
                                      uint32_t* sent_video_rate_bps, uint32_t* sent_nack_rate_bps,
                                      uint32_t* sent_fec_rate_bps) {
  uint32_t fec = 0, all = 0;
  for (auto& layer : layers_) {
    if (layer->fec) {
      // New protection parameters are applied only when both sets are given; with either one null
      // the call just reads the rates.
      if (delta_params && key_params) layer->fec->SetProtectionParameters(*delta_params, *key_params);
      fec += layer->fec->CurrentFecRate();
    }
    all += static_cast<uint32_t>(layer->rtp->RtpEgress()->SendBitrateBps().value_or(0));
  }
  const uint32_t nack = GetRetransmissionBitrateBps();
  if (sent_fec_rate_bps) *sent_fec_rate_bps = fec;
  if (sent_nack_rate_bps) *sent_nack_rate_bps = nack;
  // The video rate is what remains of the total: 1000000 with 100000 of FEC and 50000 of
  // retransmissions leaves 850000. The rates are measured separately and may add up to more than
  // the total, so the check gives 0 where the unsigned subtraction would wrap.
  if (sent_video_rate_bps) *sent_video_rate_bps = all > fec + nack ? all - fec - nack : 0;
  return 0;
}

// The pointer stays owned by the layer and is valid only as long as this sender; an index out of
// range gives null.
ModuleRtpRtcpImpl* RtpVideoSender::rtp_module(size_t index) {
  return index < layers_.size() ? layers_[index]->rtp.get() : nullptr;
}

void RtpVideoSender::OnLayerKeyFrameRequest(uint32_t ssrc) {
  if (observer_.on_key_frame_request) observer_.on_key_frame_request(ssrc);
}

void RtpVideoSender::OnLayerReportBlocks(const std::vector<rtcp::ReportBlock>& blocks,
                                         int64_t rtt_ms) {
  // An empty list is not reported, as it would look like a report of zero loss.
  if (!observer_.on_loss_report || blocks.empty()) return;
  uint8_t worst = 0;
  // The highest loss stands for the whole report: blocks with 10 and 64 report 64, still in 1/256
  // steps.
  for (const rtcp::ReportBlock& b : blocks) worst = std::max(worst, b.fraction_lost());
  observer_.on_loss_report(worst, rtt_ms);
}

}  // namespace webrtc
