#include "p2p/base/udp_port.h"

#include <vector>

#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"

namespace cricket {

namespace {
constexpr uint32_t kHostTypePreference = 126;
constexpr size_t kMaxDatagram = 65536;
// Bounded per read event, so one busy socket cannot starve the thread.
constexpr int kMaxReadsPerEvent = 64;
}  // namespace

UDPPort::UDPPort(rtc::SocketFactory* factory, const rtc::IPAddress& ip,
                 const std::string& ufrag, const std::string& pwd, uint16_t local_preference)
    : factory_(factory), local_preference_(local_preference) {
  candidate_.set_component(ICE_CANDIDATE_COMPONENT_RTP);
  candidate_.set_protocol(UDP_PROTOCOL_NAME);
  candidate_.set_address(rtc::SocketAddress(ip, 0));
  candidate_.set_username(ufrag);
  candidate_.set_password(pwd);
  candidate_.set_type(LOCAL_PORT_TYPE);
}

UDPPort::~UDPPort() = default;

bool UDPPort::Init() {
  const rtc::IPAddress ip = candidate_.address().ipaddr();
  socket_.reset(factory_->CreateAsyncSocket(ip.family(), SOCK_DGRAM));
  if (!socket_) return false;
  if (socket_->Bind(rtc::SocketAddress(ip, 0)) != 0) {
    RTC_LOG(LS_WARNING) << "UDP bind on " << ip.ToString() << " failed: " << socket_->GetError();
    socket_.reset();
    return false;
  }
  socket_->SignalReadEvent.connect(this, &UDPPort::OnReadEvent);
  candidate_.set_address(socket_->GetLocalAddress());
  candidate_.set_priority(
      Candidate::ComputePriority(kHostTypePreference, local_preference_, candidate_.component()));
  candidate_.set_foundation(std::to_string(rtc::CreateRandomId() & 0x7FFFFFFF));
  return true;
}

int UDPPort::SendToSocket(const void* data, size_t len, const rtc::SocketAddress& addr) {
  if (!socket_) return -1;
  return socket_->SendTo(data, len, addr);
}

int UDPPort::GetError() const { return socket_ ? socket_->GetError() : EBADF; }

void UDPPort::OnReadEvent(rtc::AsyncSocket* socket) {
  std::vector<char> buf(kMaxDatagram);
  for (int i = 0; i < kMaxReadsPerEvent; ++i) {
    rtc::SocketAddress from;
    int64_t ts = -1;
    int n = socket->RecvFrom(buf.data(), buf.size(), &from, &ts);
    if (n < 0) break;  // would block, or an ICMP error reported on the socket
    DeliverPacket(buf.data(), static_cast<size_t>(n), from, ts);
    if (!socket_) break;
  }
}

}  // namespace cricket
