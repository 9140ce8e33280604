#ifndef SDK_SDK_BASE_MRL_COMMON_H_
#define SDK_SDK_BASE_MRL_COMMON_H_

#include <json/json.h>

#include <cstdint>
#include <string>

#include "api/degradation_preference.h"
#include "sdk/sdk_base/mrl_error.h"

// Process-wide helpers shared by room, stream, peer and report code: the
// server clock, the candidate-IP blacklist, attribute and enum mappings, the
// error-record reader and the state-name tables.
namespace zelk {

// Server clock: local wall-clock time plus the offset the VT answer gives.
void SetServerTimeOffset(int64_t offset_ms);
int64_t GetServerTimeOffset();
int64_t ServerTimeMillis();

// Media-server addresses whose UDP path failed; entries expire after ten
// minutes. Called from the engine thread only.
constexpr int64_t kCandidateIpBlacklistTtlMs = 600000;
void AddCandidateIpToBlacklist(const std::string& ip);
void RemoveCandidateIpFromBlacklist(const std::string& ip);
bool IsCandidateIpInBlacklist(const std::string& ip);
void ClearExpiredCandidateIp();
// The listed addresses in text order, joined by single spaces.
std::string GetCandidateIpBlacklist();

// Stream attributes.
int ParseStreamType(const std::string& stream_type, const std::string& stream_id);
int ParseStreamRole(const std::string& role);
// "name_X" with exactly one character after the last "_".
bool ParseIndexedName(const std::string& text, std::string* name, int* number);

// Mappings between the engine API and internal values.
int ToCoreVideoStreamType(int stream_type);
webrtc::DegradationPreference ToDegradationPreference(int setting);
unsigned int ClampLogLevel(unsigned int level);
namespace API {
int ToMrlStreamType(int api_video_stream_type);
int ToAudioQuality(int api_audio_quality);
int ToOrientationMode(int api_orientation_mode);
int ToLogStructure(int api_log_type);
}  // namespace API

// Reads "message" and "code"; a missing or unreadable member is left as is.
void ParseErrorFromJson(MrlError* error, const Json::Value& object);

// State names for log text; values outside a table give "Unknown".
const char* ConnectionStateName(int state);
const char* StreamStateName(int state);
const char* StreamActionName(int action);
const char* RoomStateName(int state);
const char* PeerConnectionStateName(int state);
namespace ICE {
const char* IceConnectionStateName(int state);
}  // namespace ICE

}  // namespace zelk

#endif  // SDK_SDK_BASE_MRL_COMMON_H_
