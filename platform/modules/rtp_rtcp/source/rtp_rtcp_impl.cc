#include "modules/rtp_rtcp/source/rtp_rtcp_impl.h"

#include <algorithm>
#include <set>
#include <utility>

#include "modules/pacing/packet_router.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"
#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr uint32_t kProcessMessageId = 1;
// Upper bound on the pause between two Process() runs, so a changed report
// schedule (SetSendingStatus) is noticed soon.
constexpr int64_t kMaxProcessIntervalMs = 100;

// The payload size of an RTP datagram (header, extensions and padding
// removed), or nothing when it does not parse.
std::optional<size_t> RtpPayloadSize(const uint8_t* data, size_t size) {
  if (size < kRtpHeaderSize)
    return std::nullopt;
  size_t header = kRtpHeaderSize + 4 * (data[0] & 0x0F);
  if ((data[0] & 0x10) != 0) {
    if (size < header + 4)
      return std::nullopt;
    header += 4 + 4 * static_cast<size_t>(ReadBe16(data + header + 2));
  }
  size_t padding = (data[0] & 0x20) != 0 && size > 0 ? data[size - 1] : 0;
  if (size < header + padding)
    return std::nullopt;
  return size - header - padding;
}

}  // namespace

// Between the egress and the outgoing Transport: reports what left.
class ModuleRtpRtcpImpl::EgressTransport : public RtpEgressTransport {
 public:
  explicit EgressTransport(ModuleRtpRtcpImpl* module) : module_(module) {}
  bool SendRtp(const uint8_t* data, size_t size, const RtpEgressPacketInfo& info) override {
    PacketOptions options;
    if (info.transport_sequence_number) {
      options.packet_id = *info.transport_sequence_number;
      options.included_in_feedback = true;
    }
    options.is_retransmit = info.is_retransmit;
    if (!module_->config_.outgoing_transport->SendRtp(data, size, options))
      return false;
    module_->OnRtpSent(data, size, info);
    return true;
  }

 private:
  ModuleRtpRtcpImpl* const module_;
};

// The pacer of a module that has none: packets go to the egress at once.
class ModuleRtpRtcpImpl::DirectSender : public RtpPacketSender {
 public:
  explicit DirectSender(ModuleRtpRtcpImpl* module) : module_(module) {}
  void EnqueuePackets(std::vector<std::unique_ptr<RtpPacketToSend>> packets) override {
    for (auto& packet : packets)
      module_->egress_.SendPacket(std::move(packet), PacedPacketInfo());
  }

 private:
  ModuleRtpRtcpImpl* const module_;
};

class ModuleRtpRtcpImpl::PendingEvents : public RtcpReceiverObserver {
 public:
  struct Nack {
    uint32_t ssrc;
    std::vector<uint16_t> seqs;
  };
  struct Remb {
    uint64_t bitrate_bps;
    std::vector<uint32_t> ssrcs;
  };
  struct Reports {
    std::vector<rtcp::ReportBlock> blocks;
    int64_t rtt_ms;
  };
  struct Events {
    std::vector<Nack> nacks;
    std::vector<uint32_t> key_frame_requests;
    std::vector<Remb> rembs;
    std::vector<rtcp::TransportFeedback> feedbacks;
    std::vector<Reports> reports;
  };

  void OnNack(uint32_t media_ssrc, const std::vector<uint16_t>& seqs) override {
    events_.nacks.push_back({media_ssrc, seqs});
  }
  void OnKeyFrameRequest(uint32_t media_ssrc) override {
    events_.key_frame_requests.push_back(media_ssrc);
  }
  void OnRemb(uint64_t bitrate_bps, const std::vector<uint32_t>& ssrcs) override {
    events_.rembs.push_back({bitrate_bps, ssrcs});
  }
  void OnTransportFeedback(const rtcp::TransportFeedback& feedback) override {
    events_.feedbacks.push_back(feedback);
  }
  void OnReportBlocks(const std::vector<rtcp::ReportBlock>& blocks, int64_t rtt_ms) override {
    events_.reports.push_back({blocks, rtt_ms});
  }

  Events Take() { return std::exchange(events_, Events()); }

 private:
  Events events_;
};

namespace {

RtpPacketSender* PickPacer(const ModuleRtpRtcpImpl::Configuration& config,
                           RtpPacketSender* direct) {
  return config.paced_sender != nullptr ? config.paced_sender : direct;
}

std::set<uint32_t> LocalSsrcs(const ModuleRtpRtcpImpl::Configuration& config) {
  std::set<uint32_t> ssrcs = {config.local_media_ssrc};
  if (config.rtx_send_ssrc)
    ssrcs.insert(*config.rtx_send_ssrc);
  if (config.fec_ssrc)
    ssrcs.insert(*config.fec_ssrc);
  return ssrcs;
}

}  // namespace

ModuleRtpRtcpImpl::ModuleRtpRtcpImpl(const Configuration& config)
    : config_(config),
      send_packet_observer_(
          config.send_packet_observer != nullptr
              ? config.send_packet_observer
              : dynamic_cast<SendPacketObserver*>(config.transport_feedback_observer)),
      egress_transport_(std::make_unique<EgressTransport>(this)),
      direct_sender_(std::make_unique<DirectSender>(this)),
      egress_([&] {
        RtpSenderEgress::Config egress;
        egress.audio = config.audio;
        egress.ssrc = config.local_media_ssrc;
        egress.rtx_ssrc = config.rtx_send_ssrc;
        egress.fec_ssrc = config.fec_ssrc;
        egress.clock_rate_hz = config.rtp_clock_rate_hz;
        egress.transport = egress_transport_.get();
        egress.packet_history = &packet_history_;
        egress.sequence_number_map_size = config.sequence_number_map_size;
        return egress;
      }()),
      rtp_sender_([&] {
        RTPSender::Config sender;
        sender.audio = config.audio;
        sender.ssrc = config.local_media_ssrc;
        sender.rtx_ssrc = config.rtx_send_ssrc;
        sender.rtx_payload_types = config.rtx_payload_types;
        sender.mid = config.mid;
        sender.rid = config.rid;
        sender.initial_sequence_number = config.initial_sequence_number;
        sender.max_packet_size = config.max_packet_size;
        sender.paced_sender = PickPacer(config, direct_sender_.get());
        sender.packet_history = &packet_history_;
        sender.retransmission_rate_limiter = config.retransmission_rate_limiter;
        return sender;
      }()),
      pending_(std::make_unique<PendingEvents>()),
      rtcp_receiver_(RtcpReceiver::Config{LocalSsrcs(config), pending_.get()}) {
  RTC_CHECK(config_.outgoing_transport != nullptr) << "An RTP module needs a transport";
  for (const RtpExtension& extension : config_.extensions) {
    if (!rtp_sender_.RegisterRtpHeaderExtension(extension.uri, extension.id))
      RTC_LOG(LS_WARNING) << "Extension not registered: " << extension.uri << " id "
                          << extension.id;
  }
  if (config_.fec_generator != nullptr)
    rtp_sender_.SetFecGenerator(config_.fec_generator);
  if (config_.packet_history_size > 0)
    SetStorePacketsStatus(true, config_.packet_history_size);

  RtcpSender::Config rtcp;
  rtcp.ssrc = config_.local_media_ssrc;
  rtcp.cname = config_.cname;
  rtcp.remote_ssrc = config_.remote_ssrc;
  rtcp.audio = config_.audio;
  rtcp.report_interval_ms = config_.rtcp_report_interval_ms;
  rtcp.rtp_clock_rate_hz = config_.rtp_clock_rate_hz;
  rtcp.receive_statistics = config_.receive_statistics;
  rtcp.rtcp_receiver = &rtcp_receiver_;
  // Called under lock_: queue, and send once the lock is released.
  rtcp.transport = [this](const std::vector<uint8_t>& packet) { queued_rtcp_.push_back(packet); };
  rtcp_sender_ = std::make_unique<RtcpSender>(std::move(rtcp));

  if (config_.packet_router != nullptr)
    config_.packet_router->AddSendRtpModule(&rtp_sender_, &egress_);
  if (config_.process_thread != nullptr)
    ScheduleProcess();
}

ModuleRtpRtcpImpl::~ModuleRtpRtcpImpl() {
  // No paced packet may reach the egress once we are gone.
  if (config_.packet_router != nullptr)
    config_.packet_router->RemoveSendRtpModule(&egress_);
  ClearMessages();
}

bool ModuleRtpRtcpImpl::RegisterRtpHeaderExtension(const std::string& uri, int id) {
  return rtp_sender_.RegisterRtpHeaderExtension(uri, id);
}

void ModuleRtpRtcpImpl::DeregisterSendRtpHeaderExtension(const std::string& uri) {
  RTPExtensionType type = RtpHeaderExtensionMap::TypeOfUri(uri);
  if (type != kRtpExtensionNone)
    rtp_sender_.DeregisterRtpHeaderExtension(type);
}

void ModuleRtpRtcpImpl::SetStorePacketsStatus(bool enable, size_t number_to_store) {
  if (enable) {
    packet_history_.SetStorePackets(RtpPacketHistory::StorageMode::kStoreAndCull,
                                    std::min(number_to_store, RtpPacketHistory::kMaxCapacity));
  } else {
    packet_history_.SetStorePackets(RtpPacketHistory::StorageMode::kDisabled, 0);
  }
}

void ModuleRtpRtcpImpl::SetSendingStatus(bool sending) {
  MutexLock lock(&lock_);
  sending_ = sending;
  rtcp_sender_->SetSending(sending);
}

bool ModuleRtpRtcpImpl::Sending() const {
  MutexLock lock(&lock_);
  return sending_;
}

bool ModuleRtpRtcpImpl::SendToNetwork(std::vector<std::unique_ptr<RtpPacketToSend>> packets) {
  if (!Sending()) {
    RTC_LOG(LS_VERBOSE) << "Not sending: " << packets.size() << " packets of SSRC "
                        << config_.local_media_ssrc << " dropped";
    return false;
  }
  return rtp_sender_.SendToPacer(std::move(packets));
}

void ModuleRtpRtcpImpl::OnRtpSent(const uint8_t* data, size_t size,
                                  const RtpEgressPacketInfo& info) {
  const int64_t now_ms = rtc::TimeMillis();
  if (info.transport_sequence_number && send_packet_observer_ != nullptr)
    send_packet_observer_->OnSendPacket(*info.transport_sequence_number, size, now_ms);
  // The sender report counts what went out on our own SSRC (RFC 3550 6.4.1).
  if (size < kRtpHeaderSize || ReadBe32(data + 8) != config_.local_media_ssrc)
    return;
  std::optional<size_t> payload = RtpPayloadSize(data, size);
  if (!payload)
    return;
  const uint32_t rtp_timestamp = ReadBe32(data + 4);
  MutexLock lock(&lock_);
  // The SR maps wall clock to RTP time from the capture time; the send time
  // would shift it by the pacer's delay (and lip sync with it).
  rtcp_sender_->OnSentRtpPacket(rtp_timestamp,
                                info.capture_time_ms > 0 ? info.capture_time_ms : now_ms, *payload);
}

bool ModuleRtpRtcpImpl::IncomingRtcpPacket(const uint8_t* data, size_t size) {
  PendingEvents::Events events;
  bool ok;
  std::optional<int64_t> rtt;
  {
    MutexLock lock(&lock_);
    ok = rtcp_receiver_.IncomingPacket(data, size);
    counters_.rtcp_packets_received = rtcp_receiver_.packets_received();
    counters_.rtcp_malformed_packets = rtcp_receiver_.malformed_packets();
    events = pending_->Take();
    for (const auto& reports : events.reports) {
      if (reports.rtt_ms > 0)
        last_rtt_ms_ = reports.rtt_ms;
    }
    rtt = last_rtt_ms_;
    for (const auto& nack : events.nacks) {
      ++counters_.nack_packets_received;
      counters_.nack_requests_received += static_cast<uint32_t>(nack.seqs.size());
    }
    counters_.key_frame_requests_received +=
        static_cast<uint32_t>(events.key_frame_requests.size());
  }
  if (rtt)
    packet_history_.SetRtt(*rtt);

  RtcpReceiverObserver* stream = config_.rtcp_observer;
  RtcpReceiverObserver* transport = config_.transport_feedback_observer;
  for (const auto& reports : events.reports) {
    if (stream)
      stream->OnReportBlocks(reports.blocks, reports.rtt_ms);
    if (transport)
      transport->OnReportBlocks(reports.blocks, reports.rtt_ms);
  }
  for (const auto& nack : events.nacks) {
    // Only the media SSRC has a history to answer from.
    if (nack.ssrc == config_.local_media_ssrc)
      rtp_sender_.OnReceivedNack(nack.seqs, rtt.value_or(0));
    if (stream)
      stream->OnNack(nack.ssrc, nack.seqs);
  }
  for (uint32_t ssrc : events.key_frame_requests) {
    if (stream)
      stream->OnKeyFrameRequest(ssrc);
  }
  for (const auto& remb : events.rembs) {
    if (stream)
      stream->OnRemb(remb.bitrate_bps, remb.ssrcs);
    if (transport)
      transport->OnRemb(remb.bitrate_bps, remb.ssrcs);
  }
  for (const auto& feedback : events.feedbacks) {
    if (transport)
      transport->OnTransportFeedback(feedback);
  }
  return ok;
}

int64_t ModuleRtpRtcpImpl::Process() {
  {
    MutexLock lock(&lock_);
    rtcp_sender_->Process();
  }
  FlushRtcp();
  return TimeUntilNextProcess();
}

int64_t ModuleRtpRtcpImpl::TimeUntilNextProcess() const {
  MutexLock lock(&lock_);
  return std::max<int64_t>(0, rtcp_sender_->NextReportTimeMs() - rtc::TimeMillis());
}

void ModuleRtpRtcpImpl::OnMessage(rtc::Message* msg) {
  if (msg->message_id != kProcessMessageId)
    return;
  Process();
  ScheduleProcess();
}

void ModuleRtpRtcpImpl::ScheduleProcess() {
  int64_t delay = std::min(TimeUntilNextProcess(), kMaxProcessIntervalMs);
  config_.process_thread->PostDelayed(RTC_FROM_HERE, static_cast<int>(delay), this,
                                      kProcessMessageId);
}

void ModuleRtpRtcpImpl::SendNack(const std::vector<uint16_t>& sequence_numbers) {
  if (sequence_numbers.empty())
    return;
  {
    MutexLock lock(&lock_);
    rtcp_sender_->SendNack(config_.remote_ssrc, sequence_numbers);
    ++counters_.nack_packets_sent;
  }
  FlushRtcp();
}

void ModuleRtpRtcpImpl::RequestKeyFrame() {
  {
    MutexLock lock(&lock_);
    rtcp_sender_->SendPli(config_.remote_ssrc);
    ++counters_.plis_sent;
  }
  FlushRtcp();
}

void ModuleRtpRtcpImpl::SendFullIntraRequest() {
  {
    MutexLock lock(&lock_);
    rtcp_sender_->SendFir(config_.remote_ssrc);
    ++counters_.firs_sent;
  }
  FlushRtcp();
}

void ModuleRtpRtcpImpl::SendRtcpReport() {
  {
    MutexLock lock(&lock_);
    rtcp_sender_->SendReport();
  }
  FlushRtcp();
}

void ModuleRtpRtcpImpl::SetRemb(int64_t bitrate_bps, std::vector<uint32_t> ssrcs) {
  if (bitrate_bps <= 0)
    return;
  {
    MutexLock lock(&lock_);
    rtcp_sender_->SetRemb(static_cast<uint64_t>(bitrate_bps), std::move(ssrcs));
  }
  FlushRtcp();
}

void ModuleRtpRtcpImpl::UnsetRemb() {
  MutexLock lock(&lock_);
  rtcp_sender_->UnsetRemb();
}

bool ModuleRtpRtcpImpl::SendTransportFeedback(const rtcp::TransportFeedback& feedback) {
  auto packet = std::make_unique<rtcp::TransportFeedback>(feedback);
  packet->SetSenderSsrc(config_.local_media_ssrc);
  // A compound starts with a report (RFC 3550 6.1); an empty RR is the
  // smallest.
  auto rr = std::make_unique<rtcp::ReceiverReport>();
  rr->SetSenderSsrc(config_.local_media_ssrc);
  rtcp::CompoundPacket compound;
  compound.Append(std::move(rr));
  compound.Append(std::move(packet));
  std::vector<uint8_t> bytes = compound.Build();
  MutexLock lock(&send_lock_);
  return config_.outgoing_transport->SendRtcp(bytes.data(), bytes.size());
}

void ModuleRtpRtcpImpl::FlushRtcp() {
  std::vector<std::vector<uint8_t>> packets;
  MutexLock send(&send_lock_);
  {
    MutexLock lock(&lock_);
    packets.swap(queued_rtcp_);
    counters_.rtcp_packets_sent += packets.size();
  }
  for (const auto& packet : packets)
    config_.outgoing_transport->SendRtcp(packet.data(), packet.size());
}

std::optional<int64_t> ModuleRtpRtcpImpl::Rtt() const {
  MutexLock lock(&lock_);
  return last_rtt_ms_;
}

std::optional<ReceivedSenderReport> ModuleRtpRtcpImpl::RemoteSenderReport() const {
  MutexLock lock(&lock_);
  return rtcp_receiver_.LastSenderReport(config_.remote_ssrc);
}

std::optional<std::string> ModuleRtpRtcpImpl::RemoteCname() const {
  MutexLock lock(&lock_);
  return rtcp_receiver_.RemoteCname(config_.remote_ssrc);
}

ModuleRtpRtcpImpl::Stats ModuleRtpRtcpImpl::GetStats() const {
  Stats stats;
  {
    MutexLock lock(&lock_);
    stats = counters_;
    stats.rtt_ms = last_rtt_ms_;
    stats.last_report_block = rtcp_receiver_.LastReportBlock(config_.local_media_ssrc);
  }
  stats.media = egress_.GetCounters(config_.audio ? RtpPacketMediaType::kAudio
                                                  : RtpPacketMediaType::kVideo);
  stats.retransmitted = egress_.GetCounters(RtpPacketMediaType::kRetransmission);
  stats.fec = egress_.GetCounters(RtpPacketMediaType::kForwardErrorCorrection);
  stats.padding = egress_.GetCounters(RtpPacketMediaType::kPadding);
  return stats;
}

}  // namespace webrtc
