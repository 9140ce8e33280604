/*
 * Receives one FEC SSRC and rebuilds the media it protects. The constructor checks the
 * configuration, makes at most one of the two FEC receivers and registers for the FEC SSRC. FEC
 * and protected media then meet in OnRtpPacket and go through Feed to that one receiver, whose
 * rebuilt bytes come back through OnRecoveredPacket. An unusable configuration leaves an object
 * that can still be called but has no receiver.
 */
#include "call/flexfec_receive_stream_impl.h"

#include "modules/rtp_rtcp/source/send_time_extensions.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

// The protected SSRC of a usable configuration, else 0, saying why.
uint32_t CheckedProtectedSsrc(const FlexfecReceiveStream::Config& config) {
  if (config.payload_type < 0 || config.payload_type > 127) {
    RTC_LOG(LS_WARNING) << "Invalid FEC payload type given. "
                        << "This fecReceiveStream will therefore be useless.";
    return 0;
  }
  if (config.remote_ssrc == 0) {
    RTC_LOG(LS_WARNING) << "Invalid FEC SSRC given. "
                        << "This fecReceiveStream will therefore be useless.";
    return 0;
  }
  // The emptiness test must come first, as the element is read right after it. The checks below
  // rely on an entry being there.
  if (config.protected_media_ssrcs.empty() || config.protected_media_ssrcs[0] == 0) {
    RTC_LOG(LS_WARNING) << "No protected media SSRC supplied. "
                        << "This fecReceiveStream will therefore be useless.";
    return 0;
  }
  if (config.protected_media_ssrcs.size() > 1) {
    RTC_LOG(LS_WARNING)
        << "The supplied fecConfig contained multiple protected media streams, but our "
           "implementation currently only supports protecting a single media stream. To "
           "avoid confusion, disabling FEC completely.";
    return 0;
  }
  // A stream cannot protect itself: its FEC would be taken for media.
  if (config.protected_media_ssrcs[0] == config.remote_ssrc) {
    RTC_LOG(LS_WARNING) << "FEC SSRC " << config.remote_ssrc
                        << " is also the protected SSRC; no FEC receiver made";
    return 0;
  }
  return config.protected_media_ssrcs[0];
}

}  // namespace

FlexfecReceiveStreamImpl::FlexfecReceiveStreamImpl(const Config& config,
                                                   RtpStreamReceiverController* receive_controller)
    : config_(config),
      receive_controller_(receive_controller),
      extensions_(config.rtp_header_extensions),
      protected_media_ssrc_(CheckedProtectedSsrc(config)) {
  // With no receiver made, Feed and OnProtectedMediaPacket do nothing.
  if (protected_media_ssrc_ == 0)
    return;
  if (config_.fec_kind == kFecKindCrsfec) {
    crsfec_ = std::make_unique<CRsfecReceiver>(config_.remote_ssrc, protected_media_ssrc_, this);
  } else if (config_.fec_kind == kFecKindFlexfec) {
    flexfec_ = std::make_unique<FlexfecReceiver>(config_.remote_ssrc, protected_media_ssrc_, this);
  } else {
    RTC_LOG(LS_WARNING) << "FEC kind " << config_.fec_kind << " of SSRC " << config_.remote_ssrc
                        << " is neither FlexFEC nor CRs FEC; no FEC receiver made";
    return;
  }
  // The FEC receiver exists before the registration, so no packet is routed here with nowhere to
  // go. Without a controller the stream can still be fed directly, and rebuilt packets then reach
  // just the observer.
  if (receive_controller_ == nullptr)
    return;
  registration_ = receive_controller_->CreateReceiver(config_.remote_ssrc, this, extensions_);
  // The FEC receiver is kept in this case, so the stream still takes in protected media;
  // is_receiving() tells the difference.
  if (registration_ == nullptr) {
    RTC_LOG(LS_WARNING) << "FEC SSRC " << config_.remote_ssrc
                        << " is taken by another stream; its FEC is not received here";
  }
}

// registration_ is declared after both FEC receivers and so is destroyed before them, while the
// receivers it leads to still exist.
FlexfecReceiveStreamImpl::~FlexfecReceiveStreamImpl() = default;

FlexfecReceiveStream::Stats FlexfecReceiveStreamImpl::GetStats() const {
  Stats stats;
  FecPacketCounter counter;
  if (crsfec_)
    counter = crsfec_->GetPacketCounter();
  else if (flexfec_)
    counter = flexfec_->GetPacketCounter();
  stats.num_packets = counter.num_packets;
  stats.num_fec_packets = counter.num_fec_packets;
  stats.num_recovered_packets = counter.num_recovered_packets;
  // Adds the packets refused here to those the FEC receiver refused. A FEC packet of the wrong
  // payload type shows up in this sum but not in num_packets, as it is never fed.
  stats.num_dropped_packets = counter.num_dropped_packets + dropped_packets_;
  return stats;
}

void FlexfecReceiveStreamImpl::OnRtpPacket(const RtpPacketReceived& packet) {
  if (packet.Ssrc() == config_.remote_ssrc) {
    if (packet.PayloadType() != config_.payload_type) {
      ++dropped_packets_;
      return;
    }
    Feed(packet);
    return;
  }
  if (packet.Ssrc() != protected_media_ssrc_)
    return;
  // The FEC saw the media before the send-time fields were written.
  RtpPacketReceived scratch;
  // Rebuilding works on the bytes, so media fed with its send-time fields still filled in would
  // put wrong bits into the packets rebuilt from it.
  Feed(AsProtectedByFec(packet, &scratch));
}

void FlexfecReceiveStreamImpl::Feed(const RtpPacketReceived& packet) {
  if (crsfec_)
    crsfec_->OnRtpPacket(packet);
  else if (flexfec_)
    flexfec_->OnRtpPacket(packet);
}

void FlexfecReceiveStreamImpl::OnProtectedMediaPacket(const rtc::CopyOnWriteBuffer& packet,
                                                      int64_t arrival_time_ms) {
  if (!crsfec_ && !flexfec_)
    return;
  // Parsed with the stream's extensions so that the send-time fields can be found and zeroed
  // later.
  RtpPacketReceived parsed(&extensions_, arrival_time_ms);
  if (!parsed.Parse(packet.cdata(), packet.size()) || parsed.Ssrc() != protected_media_ssrc_)
    return;
  OnRtpPacket(parsed);
}

void FlexfecReceiveStreamImpl::OnRecoveredPacket(const uint8_t* packet, size_t length) {
  // A rebuilt packet has no arrival of its own, so the present time stands in for it.
  RtpPacketReceived recovered(&extensions_, rtc::TimeMillis());
  if (!recovered.Parse(packet, length) || recovered.Ssrc() != protected_media_ssrc_) {
    ++dropped_packets_;
    return;
  }
  // Set before either consumer sees the packet, since this flag is what tells it from one that
  // came over the network.
  recovered.set_recovered(true);
  if (recovered_observer_ != nullptr)
    recovered_observer_->OnRtpPacket(recovered);
  if (receive_controller_ != nullptr)
    receive_controller_->OnRecoveredPacket(recovered);
}

}  // namespace webrtc
