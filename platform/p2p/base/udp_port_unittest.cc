#include "p2p/base/udp_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "rtc_base/event.h"
#include "rtc_base/large_allocation_counter.h"
#include "rtc_base/thread.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace cricket {
namespace {

constexpr size_t kDatagram = 1200;

class Counter : public sigslot::has_slots<> {
 public:
  void OnPacket(IcePort*, const char*, size_t, const rtc::SocketAddress&, int64_t) { ++packets; }
  std::atomic<int> packets{0};
};

// A port on its own network thread, fed from a plain socket of the test.
class UdpPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = rtc::Thread::CreateWithSocketServer();
    net_->Start();
    net_->Invoke<void>(RTC_FROM_HERE, [this] {
      port_ = std::make_unique<UDPPort>(net_->socketserver(), rtc::GetLoopbackIP(AF_INET), "u",
                                        "p", 0);
      ASSERT_TRUE(port_->Init());
      port_->SignalReadPacket.connect(&counter_, &Counter::OnPacket);
    });
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd_, 0);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port_->candidate().address().port());
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    net_->Invoke<void>(RTC_FROM_HERE, [this] { port_.reset(); });
    net_->Stop();
  }
  void SendBurst(int n) {
    char buf[kDatagram] = {};
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(static_cast<ssize_t>(kDatagram),
                ::sendto(fd_, buf, kDatagram, 0, reinterpret_cast<sockaddr*>(&to_), sizeof(to_)));
    }
  }
  // Real time, bounded: the datagrams are already queued in the kernel.
  bool WaitPackets(int n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counter_.packets < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return counter_.packets >= n;
  }

  std::unique_ptr<rtc::Thread> net_;
  std::unique_ptr<UDPPort> port_;
  Counter counter_;
  int fd_ = -1;
  sockaddr_in to_ = {};
};

int SystemReceiveBufferMax() {
  std::ifstream f("/proc/sys/net/core/rmem_max");
  int v = 0;
  f >> v;
  return v;
}

// A burst of 1.2 MB arriving while the network thread is busy (25 MB/s for
// 50 ms) waits in the socket instead of being dropped.
TEST_F(UdpPortTest, BurstWhileTheThreadIsBusyIsKept) {
  constexpr int kBurst = 1000;
  if (SystemReceiveBufferMax() < 2 * 1024 * 1024) {
    GTEST_SKIP() << "net.core.rmem_max below 2 MiB caps every socket";
  }
  rtc::Event gate(true, false);
  net_->PostTask(RTC_FROM_HERE, [&gate] { gate.Wait(10000); });
  SendBurst(kBurst);
  gate.Set();
  EXPECT_TRUE(WaitPackets(kBurst)) << counter_.packets << " of " << kBurst << " read";
}

// Reads land in a buffer the port keeps, not in a new 64 KiB block each.
TEST_F(UdpPortTest, ReadsAllocateNoLargeBuffer) {
  if (!rtc::LargeAllocationCounter::available()) GTEST_SKIP() << "needs a sanitizer build";
  SendBurst(1);
  ASSERT_TRUE(WaitPackets(1));
  constexpr int kReads = 200;
  int large = 0;
  {
    rtc::LargeAllocationCounter counter(64 * 1024);
    for (int i = 0; i < kReads; ++i) {
      SendBurst(1);
      ASSERT_TRUE(WaitPackets(2 + i));  // one read event each
    }
    large = counter.count();
  }
  EXPECT_EQ(0, large);
}

}  // namespace
}  // namespace cricket
