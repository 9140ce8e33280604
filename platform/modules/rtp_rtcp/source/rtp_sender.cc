/*
 * Numbers and stamps the outgoing packets of one media SSRC, passes them to the pacer, and answers
 * NACKs from the packet history. Media goes from `AllocatePacket`, which fills in the header but
 * no sequence number, to `SendToPacer`, which numbers a batch and adds any FEC. A NACK goes
 * through `ReSend` for each listed number, where a filter, the RTX wrapping and a rate limit
 * decide inside the history's callback. Sequence numbers, extensions and the details of the last
 * packet are shared by these paths and by `GeneratePadding`, and `lock_` guards them. Packets are
 * handed to the pacer with `lock_` released.
 */
#include "modules/rtp_rtcp/source/rtp_sender.h"

#include <algorithm>
#include <utility>

#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtx_packet.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

// Below 2^15, so that the first packets are far from a wrap the receiver
// might misread (RFC 3550 5.1 asks for a random start).
uint16_t RandomSequenceNumber() {
  // The result lies in 1..32767: a remainder of 0 gives 1 and 32766 gives 32767.
  return static_cast<uint16_t>(rtc::CreateRandomId() % 0x7FFF + 1);
}

}  // namespace

// The pacer, history and rate limiter are kept as raw pointers and may be null, which the methods
// check before use. The packet size is forced into range, so a configured 0 becomes the header
// size plus one byte. Sequence numbers and the timestamp offset are random unless the config sets
// them.
RTPSender::RTPSender(const Config& config)
    : audio_(config.audio),
      ssrc_(config.ssrc),
      rtx_ssrc_(config.rtx_ssrc),
      rtx_payload_types_(config.rtx_payload_types),
      mid_(config.mid),
      rid_(config.rid),
      max_packet_size_(std::clamp<size_t>(config.max_packet_size, kRtpHeaderSize + 1, kIpPacketSize)),
      paced_sender_(config.paced_sender),
      packet_history_(config.packet_history),
      retransmission_rate_limiter_(config.retransmission_rate_limiter),
      sequence_number_(config.initial_sequence_number.value_or(RandomSequenceNumber())),
      rtx_sequence_number_(config.initial_rtx_sequence_number.value_or(RandomSequenceNumber())),
      timestamp_offset_(config.timestamp_offset.value_or(rtc::CreateRandomId())) {}

uint32_t RTPSender::TimestampOffset() const {
  MutexLock lock(&lock_);
  return timestamp_offset_;
}

// This is the number the next packet will get, not the last one used.
uint16_t RTPSender::SequenceNumber() const {
  MutexLock lock(&lock_);
  return sequence_number_;
}

void RTPSender::SetSequenceNumber(uint16_t seq) {
  MutexLock lock(&lock_);
  sequence_number_ = seq;
}

bool RTPSender::RegisterRtpHeaderExtension(RTPExtensionType type, int id) {
  MutexLock lock(&lock_);
  return extensions_.RegisterByType(id, type);
}

bool RTPSender::RegisterRtpHeaderExtension(const std::string& uri, int id) {
  MutexLock lock(&lock_);
  return extensions_.RegisterByUri(id, uri);
}

void RTPSender::DeregisterRtpHeaderExtension(RTPExtensionType type) {
  MutexLock lock(&lock_);
  extensions_.Deregister(type);
}

bool RTPSender::IsRtpHeaderExtensionRegistered(RTPExtensionType type) const {
  MutexLock lock(&lock_);
  return extensions_.IsRegistered(type);
}

// Extra entries past `kMaxRtpCsrcs` are cut off without an error. The list applies to packets
// allocated from now on.
void RTPSender::SetCsrcs(const std::vector<uint32_t>& csrcs) {
  MutexLock lock(&lock_);
  csrcs_ = csrcs;
  if (csrcs_.size() > kMaxRtpCsrcs)
    csrcs_.resize(kMaxRtpCsrcs);
}

// Not owned, and null turns FEC off. `SendToPacer` calls the generator while holding `lock_`, so a
// generator must not call back into a method here that locks.
void RTPSender::SetFecGenerator(VideoFecGenerator* fec_generator) {
  MutexLock lock(&lock_);
  fec_generator_ = fec_generator;
}

VideoFecGenerator* RTPSender::fec_generator() const {
  MutexLock lock(&lock_);
  return fec_generator_;
}

// `ReSend` works on a copy, so a resend already under way may still use the previous filter.
void RTPSender::SetRetransmissionFilter(RetransmissionFilter filter) {
  MutexLock lock(&lock_);
  retransmission_filter_ = std::move(filter);
}

std::unique_ptr<RtpPacketToSend> RTPSender::AllocatePacket() const {
  MutexLock lock(&lock_);
  // The packet keeps its own copy of the map, so later registrations do
  // not change packets already made.
  auto packet = std::make_unique<RtpPacketToSend>(&extensions_, max_packet_size_);
  // The sequence number is left for `SendToPacer` or `AssignSequenceNumber`, so a packet that is
  // allocated and then thrown away leaves no gap.
  packet->SetSsrc(ssrc_);
  packet->SetCsrcs(csrcs_);
  // Space for these values is reserved now because they depend on the moment of sending; writing
  // them later then does not change the header size under the payload.
  packet->ReserveExtension<AbsoluteSendTime>();
  packet->ReserveExtension<TransportSequenceNumber>();
  packet->ReserveExtension<TransmissionOffset>();
  if (!mid_.empty())
    packet->SetExtension<RtpMid>(mid_);
  if (!rid_.empty())
    packet->SetExtension<RtpStreamId>(rid_);
  if (audio_)
    packet->SetExtension<AudioRetransmitExtension>(false);
  return packet;
}

// Refuses null and packets of another SSRC, which take no number. A packet numbered here should
// not also pass through `SendToPacer`, which would number it again and leave a gap.
bool RTPSender::AssignSequenceNumber(RtpPacketToSend* packet) {
  if (packet == nullptr || packet->Ssrc() != ssrc_)
    return false;
  MutexLock lock(&lock_);
  packet->SetSequenceNumber(sequence_number_++);
  return true;
}

// The sum wraps at 2^32: 3000 with an offset of 4294967000 gives 2704.
uint32_t RTPSender::RtpTimestamp(uint32_t media_timestamp) const {
  MutexLock lock(&lock_);
  return media_timestamp + timestamp_offset_;
}

// Takes the packets over whatever the outcome: without a pacer they are destroyed and false is
// returned. Null entries are skipped and do not change the result.
bool RTPSender::SendToPacer(std::vector<std::unique_ptr<RtpPacketToSend>> packets) {
  if (paced_sender_ == nullptr) {
    RTC_LOG(LS_WARNING) << "No pacer: " << packets.size() << " packets of SSRC " << ssrc_
                        << " not sent";
    return false;
  }
  std::vector<std::unique_ptr<RtpPacketToSend>> out;
  out.reserve(packets.size());
  {
    // One lock spans the whole batch, so its numbers are consecutive even if another thread sends
    // or makes padding at the same time.
    MutexLock lock(&lock_);
    for (auto& packet : packets) {
      if (packet == nullptr)
        continue;
      if (packet->Ssrc() == ssrc_)
        packet->SetSequenceNumber(sequence_number_++);
      if (!packet->packet_type())
        packet->set_packet_type(audio_ ? RtpPacketMediaType::kAudio : RtpPacketMediaType::kVideo);
      // Remembered for `GeneratePadding`, which reuses the timestamp, payload type and capture
      // time of the last packet.
      last_timestamp_ = packet->Timestamp();
      last_payload_type_ = packet->PayloadType();
      last_capture_time_ms_ = packet->capture_time_ms();
      const bool protect = fec_generator_ != nullptr && packet->fec_protect_packet();
      // Has to come after numbering, as the generator is given the packet as it will be sent, and
      // before the move below, which empties `packet`.
      if (protect)
        fec_generator_->AddPacketAndGenerateFec(*packet);
      out.push_back(std::move(packet));
      if (!protect)
        continue;
      // FEC follows the media it protects. A generator sharing the media
      // SSRC takes our sequence numbers.
      const bool own_ssrc = fec_generator_->FecSsrc().has_value();
      for (auto& fec : fec_generator_->GetFecPackets()) {
        if (fec == nullptr)
          continue;
        // With a shared SSRC, media 10 and 11 followed by one FEC packet makes that packet 12 and
        // the next media 13. A generator with its own SSRC keeps its own numbering.
        if (!own_ssrc) {
          fec->SetSsrc(ssrc_);
          fec->SetSequenceNumber(sequence_number_++);
        }
        fec->set_packet_type(RtpPacketMediaType::kForwardErrorCorrection);
        out.push_back(std::move(fec));
      }
    }
  }
  // Called without `lock_`, so a pacer that asks for padding from within this call does not
  // deadlock.
  paced_sender_->EnqueuePackets(std::move(out));
  return true;
}

// Takes no lock itself; `ReSend` calls it with `lock_` held. `rtx_seq_out` is both input and
// output: it holds the number to use and moves on by one only when an RTX packet was built. Null
// means the wrapping failed.
std::unique_ptr<RtpPacketToSend> RTPSender::BuildRetransmission(const RtpPacketToSend& original,
                                                                uint16_t* rtx_seq_out) {
  std::optional<uint8_t> rtx_pt;
  if (rtx_ssrc_) {
    // RTX needs an SSRC and a mapping for this payload type; if either is missing the packet is
    // repeated as it is.
    auto it = rtx_payload_types_.find(original.PayloadType());
    if (it != rtx_payload_types_.end())
      rtx_pt = it->second;
  }
  if (!rtx_pt) {
    // No RTX: the same packet again on the media SSRC.
    auto copy = std::make_unique<RtpPacketToSend>(original);
    copy->set_packet_type(RtpPacketMediaType::kRetransmission);
    copy->set_retransmitted_sequence_number(original.SequenceNumber());
    return copy;
  }
  // RTX puts the original sequence number, two bytes, in front of the payload, so the packet gets
  // the full IP size as its limit instead of the possibly smaller `max_packet_size_`.
  auto rtx = std::make_unique<RtpPacketToSend>(&original.extension_map(), kIpPacketSize);
  if (!BuildRtxPacket(original, *rtx_ssrc_, *rtx_pt, *rtx_seq_out, rtx.get()))
    return nullptr;
  rtx->set_capture_time_ms(original.capture_time_ms());
  // An RTX packet is not kept for resending; another NACK wraps the original again.
  rtx->set_allow_retransmission(false);
  *rtx_seq_out = static_cast<uint16_t>(*rtx_seq_out + 1);
  return rtx;
}

// Returns how often this number has been requested, counting this time: 1, then 2, and so on.
// `request_order_` lists the keys of `request_counts_` by first request, and the two must change
// together, or the cap would erase the wrong entry.
int RTPSender::CountRequest(uint16_t sequence_number) {
  MutexLock lock(&lock_);
  auto [it, inserted] = request_counts_.emplace(sequence_number, 0);
  if (inserted) {
    request_order_.push_back(sequence_number);
    if (request_order_.size() > kMaxTrackedRequests) {
      request_counts_.erase(request_order_.front());
      request_order_.pop_front();
    }
  }
  // The entry may have just been dropped by the cap if it was the oldest;
  // look it up again.
  it = request_counts_.find(sequence_number);
  return it == request_counts_.end() ? 1 : ++it->second;
}

// Gives the queued size in bytes, 0 when there was nothing to resend, or -1 when the resend
// failed.
int32_t RTPSender::ReSendPacket(uint16_t sequence_number) {
  return ReSend(sequence_number).result;
}

// A `result` of 0 covers no history, an unknown or too recent packet, and a refusal by the filter.
// A `result` of -1 covers a missing pacer, a packet the history did not hand out, and the rate
// limit, which is the one case that sets `rate_limited`.
RTPSender::Resend RTPSender::ReSend(uint16_t sequence_number) {
  if (packet_history_ == nullptr)
    return {0, false};
  std::optional<RtpPacketHistory::PacketState> state =
      packet_history_->GetPacketState(sequence_number);
  if (!state)
    return {0, false};  // unknown, or sent less than an RTT ago
  // Counted before the checks that follow, so requests that end up refused also raise the number
  // the filter sees.
  const int times_requested = CountRequest(sequence_number);
  if (paced_sender_ == nullptr)
    return {-1, false};

  // The rule, the RTX wrapping and the rate limit are all decided inside
  // the history's callback, so a refusal leaves the packet not pending.
  // Lock order: the history's lock, then ours (nothing here takes them the
  // other way round).
  RetransmissionFilter filter;
  {
    // Copied in a scope of its own: holding `lock_` into the history call would take the two locks
    // in the opposite order.
    MutexLock lock(&lock_);
    filter = retransmission_filter_;
  }
  // The callback answers every refusal with null, so these flags carry the reason out to the
  // return values below.
  bool filtered = false;
  bool rate_limited = false;
  std::unique_ptr<RtpPacketToSend> packet = packet_history_->GetPacketAndMarkAsPending(
      sequence_number, [&](const RtpPacketToSend& original) -> std::unique_ptr<RtpPacketToSend> {
        // Runs before `lock_` is taken but under the history's lock, so a filter may call the
        // locking getters here but not the history.
        if (filter && !filter(original, *state, times_requested)) {
          filtered = true;
          return nullptr;
        }
        MutexLock lock(&lock_);
        // The RTX sequence number is used up only when the packet goes.
        uint16_t next_rtx_seq = rtx_sequence_number_;
        std::unique_ptr<RtpPacketToSend> retransmission =
            BuildRetransmission(original, &next_rtx_seq);
        if (retransmission == nullptr)
          return nullptr;
        // Asked last, with the size of the packet really to be sent, so a resend refused earlier
        // uses up none of the budget.
        if (retransmission_rate_limiter_ != nullptr &&
            !retransmission_rate_limiter_->TryUseRate(retransmission->size())) {
          rate_limited = true;
          return nullptr;
        }
        // Stored only now: if the limiter refuses, the next RTX packet gets the same number and
        // the receiver sees no gap. For a plain resend the value is unchanged.
        rtx_sequence_number_ = next_rtx_seq;
        return retransmission;
      });
  if (filtered)
    return {0, false};
  if (packet == nullptr) {
    if (rate_limited)
      RTC_LOG(LS_VERBOSE) << "Retransmission of " << sequence_number << " over the rate limit";
    return {-1, rate_limited};
  }
  // Read before the move, after which `packet` is null.
  const int32_t size = static_cast<int32_t>(packet->size());
  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  packets.push_back(std::move(packet));
  paced_sender_->EnqueuePackets(std::move(packets));
  return {size, false};
}

// The RTT is set before the loop because the history uses it to hold back recent packets; an
// average of 40 ms becomes 45. For a list of 3, 4 and 7, a filtered 3 does not stop 4, but a rate
// limit at 4 means 7 is not tried.
void RTPSender::OnReceivedNack(const std::vector<uint16_t>& sequence_numbers,
                               int64_t avg_rtt_ms) {
  if (packet_history_ == nullptr)
    return;
  // A little margin over the RTT, so that a resend and the next NACK for
  // the same packet do not cross.
  packet_history_->SetRtt(5 + avg_rtt_ms);
  for (uint16_t seq : sequence_numbers) {
    // Only the rate limit refuses the rest as well. A packet held back (still
    // in the pacer's queue from the last NACK, say) must not keep the packets
    // listed after it from going.
    if (ReSend(seq).rate_limited) {
      RTC_LOG(LS_INFO) << "NACK of SSRC " << ssrc_ << " stopped at " << seq;
      break;
    }
  }
}

// Returns packets that already have their sequence numbers, so the caller has to send them or
// leave gaps. The result is empty for audio or a target of 0.
std::vector<std::unique_ptr<RtpPacketToSend>> RTPSender::GeneratePadding(
    size_t target_size_bytes, bool media_has_been_sent) {
  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  if (audio_ || target_size_bytes == 0)
    return packets;
  MutexLock lock(&lock_);
  const bool on_rtx = rtx_ssrc_.has_value() && !rtx_payload_types_.empty();
  // Without RTX the padding takes numbers and a timestamp from the media stream, so it has to wait
  // until media has gone out.
  if (!on_rtx && (!media_has_been_sent || !last_timestamp_))
    return packets;
  uint8_t payload_type = last_payload_type_;
  if (on_rtx) {
    // Prefers the RTX type paired with the last media type, and otherwise takes the first one in
    // the map, for example before any media was sent.
    auto it = rtx_payload_types_.find(last_payload_type_);
    payload_type = it != rtx_payload_types_.end() ? it->second : rtx_payload_types_.begin()->second;
  }
  // Bounded: each packet carries at least one byte.
  size_t remaining = target_size_bytes;
  while (remaining > 0 && packets.size() < 64) {
    const size_t padding = std::min(remaining, kMaxPaddingLength);
    auto packet = std::make_unique<RtpPacketToSend>(&extensions_, max_packet_size_);
    packet->SetPayloadType(payload_type);
    packet->SetMarker(false);
    packet->SetTimestamp(last_timestamp_.value_or(timestamp_offset_));
    packet->set_capture_time_ms(last_capture_time_ms_);
    if (on_rtx) {
      packet->SetSsrc(*rtx_ssrc_);
      packet->SetSequenceNumber(rtx_sequence_number_++);
    } else {
      packet->SetSsrc(ssrc_);
      packet->SetSequenceNumber(sequence_number_++);
    }
    packet->ReserveExtension<AbsoluteSendTime>();
    packet->ReserveExtension<TransportSequenceNumber>();
    packet->ReserveExtension<TransmissionOffset>();
    if (!mid_.empty())
      packet->SetExtension<RtpMid>(mid_);
    if (!packet->SetPadding(padding))
      break;
    packet->set_packet_type(RtpPacketMediaType::kPadding);
    packet->set_allow_retransmission(false);
    packets.push_back(std::move(packet));
    // The whole packet counts against the target, header included, so the total can go a little
    // over it. The `min` keeps the unsigned `remaining` from wrapping when the last packet is
    // larger than what was left.
    remaining -= std::min(remaining, packets.back()->size());
  }
  return packets;
}

}  // namespace webrtc
