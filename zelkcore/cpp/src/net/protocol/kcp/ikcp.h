#ifndef NET_PROTOCOL_KCP_IKCP_H_
#define NET_PROTOCOL_KCP_IKCP_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/protocol/kcp/kcp_stats.h"
#include "net/protocol/kcp/kcp_wire.h"

namespace zelk {

// Result codes of the engine's operations.
enum KcpResult : int {
  kKcpOk = 0,
  kKcpRecvQueueEmpty = -601,
  kKcpRecvPeekFailed = -602,
  kKcpRecvBufferSmall = -603,
  kKcpPeekIncomplete = -604,
  kKcpSendTooManyFragments = -605,
  kKcpSendNegativeLength = -606,
  kKcpSendNoMemory = -607,
  kKcpInputBadCommand = -608,
  kKcpMtuNoMemory = -609,
  kKcpMtuTooSmall = -610,
  kKcpInputTooShort = -611,
  kKcpInputConvMismatch = -612,
  kKcpInputBadLength = -613,
  kKcpStateDeadLink = -614,
};

// The ARQ engine of one conversation. It does no I/O and reads no clock of its
// own: the owner feeds datagrams to Input(), calls Update() with the time, and
// receives every datagram to send through the output callback. Not thread-safe;
// the owner serialises all calls.
class Ikcp {
 public:
  // (datagram, length, engine, user). Called synchronously from Input(),
  // Update() and Flush().
  using OutputFn = std::function<void(const uint8_t*, size_t, Ikcp*, void*)>;
  // (text, engine, user). Only called when installed; lines are built only then.
  using LogFn = std::function<void(const std::string&, Ikcp*, void*)>;
  // The millisecond clock the loss-ask stamps and loss-tell round-trips use.
  // Defaults to the time of the last Update().
  using ClockFn = std::function<uint32_t()>;

  static constexpr uint32_t kDefaultMtu = 1400;
  static constexpr uint32_t kMaxFragments = 2048;
  static constexpr uint32_t kDeadLink = 100;

  // Null when memory is short.
  static std::unique_ptr<Ikcp> Create(uint32_t conv, void* user);
  ~Ikcp();

  Ikcp(const Ikcp&) = delete;
  Ikcp& operator=(const Ikcp&) = delete;

  void SetOutput(OutputFn output) { output_ = std::move(output); }
  void SetLog(LogFn log, uint32_t mask) {
    log_ = std::move(log);
    log_mask_ = mask;
  }
  void SetClock(ClockFn clock) { clock_ = std::move(clock); }

  // Queues one message; 0 or kKcpSend*.
  int Send(const uint8_t* data, int length);
  // Copies the next whole message; its length or kKcpRecv*.
  int Recv(uint8_t* buffer, int length);
  // Size of the next whole message, or kKcpRecvQueueEmpty / kKcpPeekIncomplete.
  int PeekSize() const;
  // Feeds one datagram (without the session's index); 0 or kKcpInput*.
  int Input(const uint8_t* data, long size);
  void Update(uint32_t current);
  // When Update() next needs to be called (not later than current + interval).
  uint32_t Check(uint32_t current) const;
  void Flush();

  int NoDelay(int nodelay, int interval, int resend, int nc);
  int WndSize(int snd, int rcv);
  int SetMtu(int mtu);
  void SetResendGrowth(int percent);
  void SetFastLimit(int limit) { fastlimit_ = limit; }
  // Hands back what accumulated and starts a new period.
  KcpStats TakeStats();

  uint32_t conv() const { return conv_; }
  uint32_t mtu() const { return mtu_; }
  uint32_t mss() const { return mss_; }
  int state() const { return state_; }
  void* user() const { return user_; }
  uint32_t datagram_index() const { return datagram_index_; }
  void set_datagram_index(uint32_t index) { datagram_index_ = index; }
  uint32_t rx_rto() const { return rx_rto_; }
  uint32_t rx_minrto() const { return rx_minrto_; }
  int32_t last_rtt() const { return last_rtt_; }
  uint32_t interval() const { return interval_; }
  uint32_t snd_wnd() const { return snd_wnd_; }
  uint32_t rcv_wnd() const { return rcv_wnd_; }
  uint32_t rmt_wnd() const { return rmt_wnd_; }
  uint32_t cwnd() const { return cwnd_; }
  uint32_t fastresend() const { return fastresend_; }
  bool nocwnd() const { return nocwnd_ != 0; }
  int resend_growth() const { return resend_growth_; }
  uint16_t upload_arrival_rate() const { return upload_rate_; }
  uint16_t download_arrival_rate() const { return download_rate_; }
  uint32_t datagrams_emitted() const { return emitted_; }
  uint32_t datagrams_received() const { return received_; }
  uint32_t timeout_retransmissions() const { return xmit_; }
  uint32_t probe_wait() const { return probe_wait_; }
  size_t WaitSend() const { return snd_buf_.size() + snd_queue_.size(); }
  size_t PendingReceive() const { return rcv_queue_.size(); }

  // For tests of the retransmission ladder and the redundancy rule.
  void set_last_rtt_for_testing(int32_t rtt) { last_rtt_ = rtt; }
  void set_upload_rate_for_testing(uint16_t rate) { upload_rate_ = rate; }
  // The rto a timeout retransmission gives a segment at its new xmit.
  uint32_t NextTimeoutRto(uint32_t rto, uint32_t new_xmit) const;
  // Emits one datagram with its transmission count (redundancy rule).
  void OutputForTesting(const uint8_t* data, size_t size, uint32_t xmit) {
    Output(data, size, xmit);
  }

 private:
  struct Segment {
    uint16_t cmd = 0;
    uint16_t frg = 0;
    uint16_t wnd = 0;
    uint32_t ts = 0;
    uint32_t sn = 0;
    uint32_t una = 0;
    uint32_t resendts = 0;
    uint32_t rto = 0;
    uint32_t fastack = 0;
    uint32_t xmit = 0;
    std::vector<uint8_t> data;
  };

  Ikcp(uint32_t conv, void* user);

  void Output(const uint8_t* data, size_t size, uint32_t xmit);
  void EmitBuffer(uint32_t xmit);
  uint8_t* AppendHeader(const Segment& seg, uint32_t len);
  void UpdateRtt(int32_t rtt);
  void ParseUna(uint32_t una);
  void ParseAck(uint32_t sn);
  void ParseFastAck(uint32_t sn);
  void ShrinkBuf();
  void ParseData(Segment seg);
  void MoveReady();
  void AnswerLossAsk(const KcpHeader& header, uint32_t peer_emitted);
  void OnLossTell(const KcpHeader& header, uint16_t upload_rate);
  uint16_t WndUnused() const;
  uint32_t Now() const { return clock_ ? clock_() : current_; }
  bool Logging() const { return static_cast<bool>(log_); }
  void Log(const std::string& line);

  uint32_t conv_;
  uint32_t mtu_ = kDefaultMtu;
  uint32_t mss_ = kDefaultMtu - kKcpHeaderSize;
  int state_ = 0;
  uint32_t datagram_index_ = 0;

  uint32_t snd_una_ = 0;
  uint32_t snd_nxt_ = 0;
  uint32_t rcv_nxt_ = 0;
  uint32_t ts_recent_ = 0;
  uint32_t ts_lastack_ = 0;
  uint32_t ssthresh_ = 2;
  int32_t rx_rttval_ = 0;
  int32_t rx_srtt_ = 0;
  uint32_t rx_rto_ = 200;
  uint32_t rx_minrto_ = 100;
  int32_t last_rtt_ = 20;
  KcpStats stats_;

  uint32_t snd_wnd_ = 32;
  uint32_t rcv_wnd_ = 2048;
  uint32_t rmt_wnd_ = 2048;
  uint32_t cwnd_ = 0;
  uint32_t probe_ = 0;

  uint32_t current_ = 0;
  uint32_t interval_ = 100;
  uint32_t ts_flush_ = 100;
  uint32_t xmit_ = 0;
  uint32_t last_loss_ask_ = 0;

  uint32_t nodelay_ = 0;
  bool updated_ = false;
  uint32_t ts_probe_ = 0;
  uint32_t probe_wait_ = 0;
  uint32_t dead_link_ = kDeadLink;
  uint32_t incr_ = 0;

  uint16_t loss_ask_counter_ = 0;
  uint16_t rate_loss_ask_sn_ = 0;
  uint16_t upload_rate_ = 100;
  uint16_t download_rate_ = 100;
  uint32_t emitted_ = 0;
  uint32_t received_ = 0;
  uint32_t peer_emitted_at_rate_ = 0;
  uint32_t received_at_rate_ = 0;

  std::deque<Segment> snd_queue_;
  std::deque<Segment> rcv_queue_;
  std::deque<Segment> snd_buf_;
  std::deque<Segment> rcv_buf_;
  std::vector<std::pair<uint32_t, uint32_t>> acklist_;  // (sn, ts)
  void* user_;
  std::vector<uint8_t> buffer_;
  size_t buffer_used_ = 0;

  uint32_t fastresend_ = 0;
  int fastlimit_ = 5;
  int nocwnd_ = 0;
  int stream_ = 0;
  uint32_t log_mask_ = 0;
  int resend_growth_ = 50;

  OutputFn output_;
  LogFn log_;
  ClockFn clock_;
};

}  // namespace zelk

#endif  // NET_PROTOCOL_KCP_IKCP_H_
