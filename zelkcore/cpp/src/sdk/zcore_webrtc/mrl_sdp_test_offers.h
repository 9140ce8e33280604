#ifndef SDK_ZCORE_WEBRTC_MRL_SDP_TEST_OFFERS_H_
#define SDK_ZCORE_WEBRTC_MRL_SDP_TEST_OFFERS_H_

#include <string>

namespace zelk {
namespace test {

// Offers written by a real platform peer connection (loopback only).
struct OfferKind {
  bool audio = true;
  bool video = true;
  bool data = false;
};
std::string MakePlatformOffer(const OfferKind& kind);
// Whether the platform parser still accepts the text as an offer.
bool PlatformAcceptsOffer(const std::string& sdp);
// A second platform peer takes `offer` as its remote description and
// answers; "" when it refuses.
std::string MakePlatformAnswer(const std::string& offer);

}  // namespace test
}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_SDP_TEST_OFFERS_H_
