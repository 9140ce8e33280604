#include "pc/jsep_session_description.h"

#include "pc/sdp_serializer.h"

namespace webrtc {

const char SessionDescriptionInterface::kOffer[] = "offer";
const char SessionDescriptionInterface::kPrAnswer[] = "pranswer";
const char SessionDescriptionInterface::kAnswer[] = "answer";
const char SessionDescriptionInterface::kRollback[] = "rollback";

const char* SdpTypeToString(SdpType type) {
  switch (type) {
    case SdpType::kOffer:
      return SessionDescriptionInterface::kOffer;
    case SdpType::kPrAnswer:
      return SessionDescriptionInterface::kPrAnswer;
    case SdpType::kAnswer:
      return SessionDescriptionInterface::kAnswer;
    case SdpType::kRollback:
      return SessionDescriptionInterface::kRollback;
  }
  return "";
}

std::optional<SdpType> SdpTypeFromString(const std::string& type_str) {
  if (type_str == SessionDescriptionInterface::kOffer) return SdpType::kOffer;
  if (type_str == SessionDescriptionInterface::kPrAnswer) return SdpType::kPrAnswer;
  if (type_str == SessionDescriptionInterface::kAnswer) return SdpType::kAnswer;
  if (type_str == SessionDescriptionInterface::kRollback) return SdpType::kRollback;
  return std::nullopt;
}

JsepSessionDescription::JsepSessionDescription(SdpType type) : type_(type) {}

JsepSessionDescription::JsepSessionDescription(
    SdpType type, std::unique_ptr<cricket::SessionDescription> description)
    : type_(type), description_(std::move(description)) {}

JsepSessionDescription::~JsepSessionDescription() = default;

bool JsepSessionDescription::Initialize(const std::string& sdp, SdpParseError* error) {
  auto desc = std::make_unique<cricket::SessionDescription>();
  if (!SdpDeserialize(sdp, desc.get(), error)) return false;
  description_ = std::move(desc);
  return true;
}

std::unique_ptr<SessionDescriptionInterface> JsepSessionDescription::Clone() const {
  auto copy = description_ ? std::make_unique<cricket::SessionDescription>(*description_)
                           : nullptr;
  return std::make_unique<JsepSessionDescription>(type_, std::move(copy));
}

std::string JsepSessionDescription::session_id() const {
  return description_ ? description_->session_id : "";
}

std::string JsepSessionDescription::session_version() const {
  return description_ ? description_->session_version : "";
}

size_t JsepSessionDescription::number_of_mediasections() const {
  return description_ ? description_->contents().size() : 0;
}

bool JsepSessionDescription::ToString(std::string* out) const {
  if (!description_ || !out) return false;
  *out = SdpSerialize(*description_);
  return true;
}

std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(SdpType type,
                                                                      const std::string& sdp,
                                                                      SdpParseError* error) {
  auto desc = std::make_unique<JsepSessionDescription>(type);
  if (type != SdpType::kRollback && !desc->Initialize(sdp, error)) return nullptr;
  return desc;
}

std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(SdpType type,
                                                                      const std::string& sdp) {
  return CreateSessionDescription(type, sdp, nullptr);
}

SessionDescriptionInterface* CreateSessionDescription(const std::string& type,
                                                      const std::string& sdp,
                                                      SdpParseError* error) {
  std::optional<SdpType> t = SdpTypeFromString(type);
  if (!t) {
    if (error) {
      error->line.clear();
      error->description = "Unknown description type: " + type;
    }
    return nullptr;
  }
  return CreateSessionDescription(*t, sdp, error).release();
}

std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(
    SdpType type, const std::string& session_id, const std::string& session_version,
    std::unique_ptr<cricket::SessionDescription> description) {
  if (!description) return nullptr;
  description->session_id = session_id;
  description->session_version = session_version;
  return std::make_unique<JsepSessionDescription>(type, std::move(description));
}

}  // namespace webrtc
