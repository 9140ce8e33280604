#ifndef API_JSEP_H_
#define API_JSEP_H_

#include <memory>
#include <optional>
#include <string>

#include "api/rtc_error.h"
#include "rtc_base/ref_count.h"

namespace cricket {
class SessionDescription;
class Candidate;
}  // namespace cricket

namespace webrtc {

// Where SDP text failed to parse: the offending line and why.
struct SdpParseError {
  std::string line;
  std::string description;
};

enum class SdpType {
  kOffer,
  kPrAnswer,
  kAnswer,
  kRollback,
};

// "offer", "pranswer", "answer", "rollback".
const char* SdpTypeToString(SdpType type);
std::optional<SdpType> SdpTypeFromString(const std::string& type_str);

// An offer or answer: the parsed description with its type.
class SessionDescriptionInterface {
 public:
  static const char kOffer[];
  static const char kPrAnswer[];
  static const char kAnswer[];
  static const char kRollback[];

  virtual ~SessionDescriptionInterface() = default;

  virtual std::unique_ptr<SessionDescriptionInterface> Clone() const = 0;
  virtual cricket::SessionDescription* description() = 0;
  virtual const cricket::SessionDescription* description() const = 0;
  virtual std::string session_id() const = 0;
  virtual std::string session_version() const = 0;
  virtual SdpType GetType() const = 0;
  virtual std::string type() const = 0;
  virtual size_t number_of_mediasections() const = 0;
  // Writes the description as SDP text; false when it has none.
  virtual bool ToString(std::string* out) const = 0;
};

// Parses `sdp`; nullptr with `error` filled (when given) on failure.
std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(SdpType type,
                                                                      const std::string& sdp,
                                                                      SdpParseError* error);
std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(SdpType type,
                                                                      const std::string& sdp);
// The string-typed form; an unknown type is a parse error. The caller owns
// the result.
SessionDescriptionInterface* CreateSessionDescription(const std::string& type,
                                                      const std::string& sdp,
                                                      SdpParseError* error);
// Wraps a description built in code.
std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(
    SdpType type, const std::string& session_id, const std::string& session_version,
    std::unique_ptr<cricket::SessionDescription> description);

// Receives the result of CreateOffer / CreateAnswer on the signaling thread.
class CreateSessionDescriptionObserver : public rtc::RefCountInterface {
 public:
  // The observer takes ownership of `desc`.
  virtual void OnSuccess(SessionDescriptionInterface* desc) = 0;
  virtual void OnFailure(RTCError error) = 0;

 protected:
  ~CreateSessionDescriptionObserver() override = default;
};

// Receives the result of SetLocalDescription / SetRemoteDescription.
class SetSessionDescriptionObserver : public rtc::RefCountInterface {
 public:
  virtual void OnSuccess() = 0;
  virtual void OnFailure(RTCError error) = 0;

 protected:
  ~SetSessionDescriptionObserver() override = default;
};

}  // namespace webrtc

#endif  // API_JSEP_H_
