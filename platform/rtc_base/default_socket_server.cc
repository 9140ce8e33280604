#include "rtc_base/physical_socket_server.h"
#include "rtc_base/socket_server.h"

namespace rtc {

std::unique_ptr<SocketServer> CreateDefaultSocketServer() {
  return std::make_unique<PhysicalSocketServer>();
}

}  // namespace rtc
