#ifndef API_VIDEO_CODECS_SDP_VIDEO_FORMAT_H_
#define API_VIDEO_CODECS_SDP_VIDEO_FORMAT_H_

#include <map>
#include <string>

namespace webrtc {

// A video codec as SDP names it: name plus fmtp parameters.
struct SdpVideoFormat {
  using Parameters = std::map<std::string, std::string>;

  explicit SdpVideoFormat(const std::string& name);
  SdpVideoFormat(const std::string& name, const Parameters& parameters);
  SdpVideoFormat(const SdpVideoFormat&);
  SdpVideoFormat(SdpVideoFormat&&);
  SdpVideoFormat& operator=(const SdpVideoFormat&);
  SdpVideoFormat& operator=(SdpVideoFormat&&);
  ~SdpVideoFormat();

  // Same codec: names equal ignoring case and, for H.264, the same
  // profile and packetization mode.
  bool IsSameCodec(const SdpVideoFormat& other) const;
  std::string ToString() const;

  friend bool operator==(const SdpVideoFormat& a, const SdpVideoFormat& b);
  friend bool operator!=(const SdpVideoFormat& a, const SdpVideoFormat& b) { return !(a == b); }

  std::string name;
  Parameters parameters;
  // Asks for the hardware encoder whatever the usual choice would be.
  bool bForceHardEncoder = false;
};

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_SDP_VIDEO_FORMAT_H_
