#include "sdk/sdk_base/mrl_common.h"

#include <atomic>
#include <map>

#include "base/json_helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

// Written by the VT answer handler, read on every thread that stamps a
// record: atomic, so no reader sees a torn value.
std::atomic<int64_t> g_server_time_offset_ms{0};

std::map<std::string, int64_t>& Blacklist() {
  static auto* blacklist = new std::map<std::string, int64_t>();
  return *blacklist;
}

template <size_t N>
const char* NameAt(const char* const (&table)[N], int value) {
  if (value < 0 || static_cast<size_t>(value) >= N) return "Unknown";
  return table[value];
}

}  // namespace

void SetServerTimeOffset(int64_t offset_ms) { g_server_time_offset_ms.store(offset_ms); }

int64_t GetServerTimeOffset() { return g_server_time_offset_ms.load(); }

int64_t ServerTimeMillis() { return rtc::TimeUTCMillis() + g_server_time_offset_ms.load(); }

void AddCandidateIpToBlacklist(const std::string& ip) {
  if (ip.empty()) return;
  Blacklist()[ip] = rtc::TimeUTCMillis();
}

void RemoveCandidateIpFromBlacklist(const std::string& ip) {
  if (ip.empty()) return;
  Blacklist().erase(ip);
}

bool IsCandidateIpInBlacklist(const std::string& ip) {
  if (ip.empty()) return false;
  ClearExpiredCandidateIp();
  return Blacklist().count(ip) > 0;
}

void ClearExpiredCandidateIp() {
  const int64_t now = rtc::TimeUTCMillis();
  auto& list = Blacklist();
  for (auto it = list.begin(); it != list.end();) {
    if (now - it->second > kCandidateIpBlacklistTtlMs) {
      ZLOG(LS_INFO) << "ClearExpiredCandidateIp: " << it->first;
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

std::string GetCandidateIpBlacklist() {
  ClearExpiredCandidateIp();
  const auto& list = Blacklist();
  ZLOG(LS_INFO) << "GetCandidateIpBlacklist: size=" << list.size();
  std::string out;
  for (const auto& entry : list) {
    if (!out.empty()) out += " ";
    out += entry.first;
  }
  return out;
}

int ParseStreamType(const std::string& stream_type, const std::string& stream_id) {
  if (stream_type == "camera") return 0;
  if (stream_type == "screen") return 1;
  if (stream_type == "file") return 2;
  return stream_id.find("screen-") != std::string::npos ? 1 : 0;
}

int ParseStreamRole(const std::string& role) { return role == "screen" ? 1 : 0; }

bool ParseIndexedName(const std::string& text, std::string* name, int* number) {
  const size_t pos = text.rfind('_');
  if (pos == std::string::npos || pos + 2 != text.size()) return false;
  *name = text.substr(0, pos);
  // A non-digit gives its distance from '0'; the one caller stores digits.
  *number = text.back() - '0';
  return true;
}

int ToCoreVideoStreamType(int stream_type) { return stream_type == 1 ? 2 : 0; }

webrtc::DegradationPreference ToDegradationPreference(int setting) {
  return setting == 1 ? webrtc::DegradationPreference::MAINTAIN_RESOLUTION
                      : webrtc::DegradationPreference::MAINTAIN_FRAMERATE;
}

unsigned int ClampLogLevel(unsigned int level) { return level > 4 ? 4 : level; }

namespace API {

int ToMrlStreamType(int api_video_stream_type) { return api_video_stream_type == 2 ? 1 : 0; }

int ToAudioQuality(int api_audio_quality) {
  if (api_audio_quality == 2) return 3;
  if (api_audio_quality == 1) return 2;
  return 1;
}

int ToOrientationMode(int api_orientation_mode) {
  switch (api_orientation_mode) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    default: return 2;
  }
}

int ToLogStructure(int api_log_type) {
  if (api_log_type == 1) return 1;
  if (api_log_type == 2) return 2;
  return 0;
}

}  // namespace API

void ParseErrorFromJson(MrlError* error, const Json::Value& object) {
  std::string message;
  if (GetStringFromJsonObject(object, "message", &message)) error->message = message;
  int code = 0;
  if (GetIntFromJsonObject(object, "code", &code)) error->code = code;
}

const char* ConnectionStateName(int state) {
  static const char* const kNames[] = {"Inited", "Connecting", "Failed", "Disconnected", "Connected", "Closed"};
  return NameAt(kNames, state);
}

const char* StreamStateName(int state) {
  static const char* const kNames[] = {"Stop", "Start", "HasOffer", "HasAnswer", "Connected", "Disconnect", "Restart"};
  return NameAt(kNames, state);
}

const char* StreamActionName(int action) {
  static const char* const kNames[] = {"STREAM_ADDED", "PREVIEW",     "PUBLISH",        "SUBSCRIBE",
                                       "GET_OFFER",    "GET_ANSWER",  "RESTART",        "UN_SUBSCRIBE",
                                       "UN_PUBLISH",   "UN_PREVIEW",  "STREAM_REMOVED", "CLOSE",
                                       "DESTROY"};
  return NameAt(kNames, action);
}

const char* RoomStateName(int state) {
  static const char* const kNames[] = {"Create", "Connecting", "Tojoin", "Joined", "Disconnect", "Reconnect", "Leaved"};
  return NameAt(kNames, state);
}

const char* PeerConnectionStateName(int state) {
  static const char* const kNames[] = {"New", "Connecting", "Connected", "Disconnected", "Failed", "Closed"};
  return NameAt(kNames, state);
}

namespace ICE {
const char* IceConnectionStateName(int state) {
  static const char* const kNames[] = {"New", "Checking", "Connected", "Completed", "Failed", "Disconnected", "Closed", "Max"};
  return NameAt(kNames, state);
}
}  // namespace ICE

}  // namespace zelk
