#ifndef NET_PROTOCOL_KCP_SESSION_H_
#define NET_PROTOCOL_KCP_SESSION_H_

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "net/protocol/kcp/ikcp.h"
#include "net/protocol/kcp/kcp_link_stats.h"
#include "net/protocol/kcp/kcp_message_queue.h"
#include "rtc_base/synchronization/mutex.h"

namespace zelk {

// One KCP conversation with one peer over a UDP socket it shares (not owned).
// Every datagram carries a 4-byte little-endian index in front of the engine's
// bytes; the indices that never arrive are listed for the link report.
//
// Input and Receive run on the receive thread, Update and Flush on the update
// thread, Send and GetStats on any thread. The engine lock serialises the
// engine; the list lock guards the lost-index list and is only ever taken on
// its own or inside the engine lock.
class KcpSession {
 public:
  static constexpr size_t kIndexSize = 4;
  static constexpr size_t kMaxDatagram = 1500;
  static constexpr uint32_t kIndexWrapAt = 4294967291u;
  static constexpr size_t kMaxLostIndices = 51;
  static constexpr uint32_t kMaxListedGap = 19;
  static constexpr size_t kLostPerReport = 20;
  static constexpr int kCreateFailed = 410;
  static constexpr int kNoDelayFailed = 411;

  KcpSession(uint32_t conv, int socket, const sockaddr_in& peer);
  ~KcpSession();

  KcpSession(const KcpSession&) = delete;
  KcpSession& operator=(const KcpSession&) = delete;

  // Creates and tunes the engine; 0, kCreateFailed or kNoDelayFailed.
  int Init(int resend_growth);

  // One datagram as it came from the socket, index included.
  void Input(const uint8_t* datagram, size_t length);
  // Moves every whole message the engine holds into the queue.
  void Receive();
  // 0 or the engine's send result.
  int Send(const std::string& text);
  // Puts `text` into the queue as if received (wakes the message thread).
  void Push(const std::string& text);
  void Update();
  void Flush();
  // When a datagram last arrived (now when none has yet), ms cut to 32 bits.
  uint32_t LastReceiveTime();
  // What accumulated since the previous call; false when there is no engine.
  bool GetStats(KcpLinkStats* stats);
  // Wakes the queue's reader with an out-of-band marker.
  void Wake();
  // Waits up to 100 ms; the message, or an empty text when none came.
  std::string Pop();
  // Flushes what is pending one last time and drops the engine: from then on
  // the session writes nothing, so its owner may close the socket.
  void Close();

  uint32_t conv() const { return conv_; }
  bool created() const { return created_; }
  const sockaddr_in& peer() const { return peer_; }
  int socket() const { return socket_; }
  KcpMessageQueue* queue() { return &queue_; }
  // Datagrams dropped because they were malformed (too short, bad segments).
  uint32_t dropped_datagrams() const { return dropped_.load(); }
  // Engine access for tests and the node, under the engine lock.
  uint32_t engine_state();
  void SetNextIndexForTesting(uint32_t index);
  std::deque<uint32_t> LostIndicesForTesting();

 private:
  void Output(const uint8_t* data, size_t length);

  const uint32_t conv_;
  const int socket_;
  const sockaddr_in peer_;
  uint32_t last_index_ = 0;
  std::atomic<uint32_t> last_receive_time_{0};
  std::atomic<uint32_t> dropped_{0};
  bool created_ = false;

  webrtc::Mutex engine_lock_;
  std::unique_ptr<Ikcp> engine_;  // guarded by engine_lock_
  webrtc::Mutex list_lock_;
  std::deque<uint32_t> lost_;  // guarded by list_lock_
  KcpMessageQueue queue_;
  uint8_t send_buffer_[kIndexSize + kMaxDatagram];
};

}  // namespace zelk

#endif  // NET_PROTOCOL_KCP_SESSION_H_
