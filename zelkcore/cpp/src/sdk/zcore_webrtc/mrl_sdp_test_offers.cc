#include "sdk/zcore_webrtc/mrl_sdp_test_offers.h"

#include <gtest/gtest.h>

#include "api/peer_connection_interface.h"
#include "pc/peer_connection_test_util.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace test {

namespace {

rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> MakeFactory() {
  auto factory =
      webrtc::CreateModularPeerConnectionFactory(webrtc::PeerConnectionFactoryDependencies());
  webrtc::PeerConnectionFactoryInterface::Options options;
  options.network_allow_list = {"127.0.0.1"};
  factory->SetOptions(options);
  return factory;
}

rtc::scoped_refptr<webrtc::PeerConnectionInterface> MakePeer(
    webrtc::PeerConnectionFactoryInterface* factory, webrtc::PeerConnectionObserver* observer) {
  webrtc::PeerConnectionInterface::RTCConfiguration config;
  config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
  return factory->CreatePeerConnection(config, nullptr, nullptr, observer);
}

}  // namespace

std::string MakePlatformAnswer(const std::string& offer) {
  rtc::ScopedFakeClock clock;
  auto factory = MakeFactory();
  webrtc::test::RecordingObserver observer;
  auto pc = MakePeer(factory.get(), &observer);
  if (!pc) return std::string();
  std::string text;
  auto desc = webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, offer);
  if (desc) {
    rtc::scoped_refptr<webrtc::test::SetObserver> set(
        new rtc::RefCountedObject<webrtc::test::SetObserver>());
    pc->SetRemoteDescription(set.get(), desc.release());
    for (int i = 0; i < 1000 && !set->done(); ++i) clock.AdvanceTime(10);
    if (set->done() && set->error().ok()) {
      rtc::scoped_refptr<webrtc::test::CreateObserver> create(
          new rtc::RefCountedObject<webrtc::test::CreateObserver>());
      pc->CreateAnswer(create.get(), webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
      for (int i = 0; i < 1000 && !create->done(); ++i) clock.AdvanceTime(10);
      auto answer = create->TakeDescription();
      if (answer) answer->ToString(&text);
    }
  }
  pc->Close();
  pc = nullptr;
  factory = nullptr;
  return text;
}

std::string MakePlatformOffer(const OfferKind& kind) {
  rtc::ScopedFakeClock clock;
  auto factory = MakeFactory();
  webrtc::test::RecordingObserver observer;
  auto pc = MakePeer(factory.get(), &observer);
  if (!pc) return std::string();
  if (kind.audio) pc->AddTrack(factory->CreateAudioTrack("a0", nullptr), {"s0"});
  if (kind.video) pc->AddTrack(factory->CreateVideoTrack("v0", nullptr), {"s0"});
  if (kind.data) {
    webrtc::DataChannelInit init;
    pc->CreateDataChannel("_DTS", &init);
  }
  rtc::scoped_refptr<webrtc::test::CreateObserver> create(
      new rtc::RefCountedObject<webrtc::test::CreateObserver>());
  pc->CreateOffer(create.get(), webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
  for (int i = 0; i < 1000 && !create->done(); ++i) clock.AdvanceTime(10);
  std::string text;
  auto desc = create->TakeDescription();
  if (desc) desc->ToString(&text);
  pc->Close();
  pc = nullptr;
  factory = nullptr;
  return text;
}

bool PlatformAcceptsOffer(const std::string& sdp) {
  webrtc::SdpParseError error;
  auto desc = webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, sdp, &error);
  if (!desc) ADD_FAILURE() << "rejected: " << error.line << " " << error.description;
  return desc != nullptr;
}

}  // namespace test
}  // namespace zelk
