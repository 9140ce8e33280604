#ifndef PC_JSEP_SESSION_DESCRIPTION_H_
#define PC_JSEP_SESSION_DESCRIPTION_H_

#include <memory>
#include <string>

#include "api/jsep.h"
#include "pc/session_description.h"

namespace webrtc {

// The one SessionDescriptionInterface: a type and an owned description.
class JsepSessionDescription : public SessionDescriptionInterface {
 public:
  explicit JsepSessionDescription(SdpType type);
  JsepSessionDescription(SdpType type, std::unique_ptr<cricket::SessionDescription> description);
  ~JsepSessionDescription() override;

  // Parses `sdp` into this object; false with `error` filled on failure.
  bool Initialize(const std::string& sdp, SdpParseError* error);

  std::unique_ptr<SessionDescriptionInterface> Clone() const override;
  cricket::SessionDescription* description() override { return description_.get(); }
  const cricket::SessionDescription* description() const override {
    return description_.get();
  }
  std::string session_id() const override;
  std::string session_version() const override;
  SdpType GetType() const override { return type_; }
  std::string type() const override { return SdpTypeToString(type_); }
  size_t number_of_mediasections() const override;
  bool ToString(std::string* out) const override;

 private:
  SdpType type_;
  std::unique_ptr<cricket::SessionDescription> description_;
};

}  // namespace webrtc

#endif  // PC_JSEP_SESSION_DESCRIPTION_H_
