#ifndef SDK_ZCORE_WEBRTC_TEST_PLATFORM_MEDIA_SERVER_H_
#define SDK_ZCORE_WEBRTC_TEST_PLATFORM_MEDIA_SERVER_H_

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "api/media_frame_observers.h"
#include "api/peer_connection_interface.h"
#include "api/scoped_refptr.h"
#include "pc/peer_connection_test_util.h"

namespace zelk {
namespace test {

// A media server for tests, made of our own platform: for every offer it
// is given it makes a fresh peer connection (as a media server does per
// negotiation), answers with its gathered host candidates on loopback (UDP
// and TCP, or one of them) and can withhold DTLS, so that ICE completes but
// the connection never does. Blocking calls; waits go through the waiter
// the test gives (real or fake clock).
class PlatformMediaServer {
 public:
  enum class Dtls {
    kAnswer,       // a normal peer
    // A UDP path that passes ICE checks and loses the rest: a transport
    // that ever heard ICE over UDP gets no DTLS, one reached only over TCP
    // works. (Which pair carried a record is not known this high up.)
    kOnlyOverTcp,
    kWithhold,     // never answers the handshake
  };
  struct Options {
    bool udp = true;
    bool tcp = true;
    Dtls dtls = Dtls::kAnswer;
    // Hears the SEI texts of the video every connection receives.
    webrtc::SeiObserver* sei_observer = nullptr;
  };
  // Polls `cond` until it holds or `max_ms` pass; true when it held.
  using Waiter = std::function<bool(const std::function<bool()>& cond, int max_ms)>;

  // Only one server may withhold DTLS at a time: it installs the process's
  // DTLS test filter, and removes it when it goes.
  PlatformMediaServer(rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory,
                      const Options& options, Waiter wait);
  ~PlatformMediaServer();
  PlatformMediaServer(const PlatformMediaServer&) = delete;
  PlatformMediaServer& operator=(const PlatformMediaServer&) = delete;

  // Applies `offer` to a new connection and returns its answer with the
  // gathered candidates; false with the reason in `error`.
  bool Answer(const std::string& offer, std::string* answer, std::string* error);

  // Of the connection made for the last offer (kNew before any).
  webrtc::PeerConnectionInterface::PeerConnectionState last_state();
  // The offers answered, oldest first.
  std::vector<std::string> offers();
  // Incoming DTLS records the filter dropped, over all connections.
  int dropped_dtls_records();

  // Closes every connection made so far.
  void Close();

 private:
  struct Peer {
    std::unique_ptr<webrtc::test::RecordingObserver> observer;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc;
  };

  // What the DTLS filter reads on network threads; shared with it, so that
  // a call in flight when the server goes still finds it.
  struct Withheld {
    bool Drops(const std::string& ufrag, bool udp_heard);
    Dtls mode = Dtls::kAnswer;
    std::mutex mu;
    std::set<std::string> ufrags;  // ICE ufrags of our connections
    int dropped = 0;
  };

  rtc::scoped_refptr<webrtc::PeerConnectionInterface> MakeConnection(
      webrtc::PeerConnectionObserver* observer);

  const rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory_;
  const Options options_;
  const Waiter wait_;
  const std::shared_ptr<Withheld> withheld_ = std::make_shared<Withheld>();
  std::mutex mu_;
  std::vector<Peer> peers_;
  std::vector<std::string> offers_;
};

// The first value of the attribute `name` ("a=ice-ufrag:") in `sdp`, or "".
std::string SdpAttribute(const std::string& sdp, const std::string& name);

}  // namespace test
}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_TEST_PLATFORM_MEDIA_SERVER_H_
