#include "pc/jsep_transport_controller.h"

#include <gtest/gtest.h>

#include <memory>

#include "rtc_base/thread.h"

namespace webrtc {
namespace {

class NullObserver : public JsepTransportController::Observer {
 public:
  void OnTransportStateChanged(IceTransportState, DtlsTransportState) override {}
  void OnSelectedPairChanged(const cricket::CandidatePairChangeEvent&) override {}
  void OnSctpTransportReady(cricket::SctpTransport*, rtc::SSLRole) override {}
};

// Makes the default channel and remembers what it was asked for.
class RecordingIceFactory : public cricket::IceTransportFactory {
 public:
  std::unique_ptr<cricket::P2PTransportChannel> CreateIceTransport(
      const cricket::IceTransportInit& init) override {
    inits.push_back(init);
    return default_.CreateIceTransport(init);
  }
  std::vector<cricket::IceTransportInit> inits;

 private:
  cricket::DefaultIceTransportFactory default_;
};

// The media type of the section the bundle's transport serves reaches the
// ICE and DTLS transports (their logs skip data-only transports).
TEST(JsepTransportControllerTest, MediaTypeReachesTheTransports) {
  struct Case {
    cricket::MediaType type;
    int expected;
  };
  auto net = rtc::Thread::CreateWithSocketServer();
  ASSERT_TRUE(net->Start());
  for (const Case& c : {Case{cricket::MEDIA_TYPE_AUDIO, 0}, Case{cricket::MEDIA_TYPE_VIDEO, 1},
                        Case{cricket::MEDIA_TYPE_DATA, 2}}) {
    SCOPED_TRACE(c.expected);
    net->Invoke<void>(RTC_FROM_HERE, [&] {
      RecordingIceFactory ice_factory;
      NullObserver observer;
      JsepTransportController::Config config;
      config.network_thread = net.get();
      config.allow_list.entries.push_back("127.0.0.1");
      config.identity = rtc::SSLIdentity::CreateEcdsa("test");
      config.local_ice = cricket::CreateRandomIceParameters();
      config.ice_factory = &ice_factory;
      JsepTransportController controller(config, &observer);
      std::vector<cricket::Candidate> candidates =
          controller.SetLocalDescription(/*offer=*/true, c.type, /*has_data=*/false);
      EXPECT_FALSE(candidates.empty());
      ASSERT_EQ(1u, ice_factory.inits.size());
      EXPECT_EQ(c.expected, ice_factory.inits[0].media_type);
      ASSERT_TRUE(controller.ice_transport());
      EXPECT_EQ(c.expected, controller.ice_transport()->media_type());
      ASSERT_TRUE(controller.dtls_transport());
      EXPECT_EQ(c.expected, controller.dtls_transport()->media_type());
      controller.Close();
    });
  }
  net->Stop();
}

}  // namespace
}  // namespace webrtc
