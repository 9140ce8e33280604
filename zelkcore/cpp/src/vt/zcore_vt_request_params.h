#ifndef VT_ZCORE_VT_REQUEST_PARAMS_H_
#define VT_ZCORE_VT_REQUEST_PARAMS_H_

#include <json/json.h>

#include <string>
#include <vector>

namespace zelk {

// The service's two VT endpoints; the experimental configuration replaces
// them ("api_url", "backup_api_url").
constexpr char kDefaultVTApiUrl[] = "https://vrm.zelk.invalid";
constexpr char kDefaultVTBackupApiUrl[] = "https://openapi.zelk.invalid";

// What a VT request sends, and where: the engine keeps one and each client
// gets a copy.
struct ZcoreVTRequestParams {
  std::string app_id;
  std::string room_id;
  std::string user_id;
  std::string sig;
  std::string comments;
  std::string version;
  std::string platform;
  std::string device_id;
  std::string api_url = kDefaultVTApiUrl;
  std::string backup_api_url = kDefaultVTBackupApiUrl;
  // When not empty, replaces "proxies" in the answer's services.
  std::vector<Json::Value> proxies;
};

// "room@app@user": the key of the cached results.
std::string MakeVTClientId(const std::string& app_id, const std::string& room_id,
                           const std::string& user_id);
inline std::string MakeVTClientId(const ZcoreVTRequestParams& params) {
  return MakeVTClientId(params.app_id, params.room_id, params.user_id);
}

}  // namespace zelk

#endif  // VT_ZCORE_VT_REQUEST_PARAMS_H_
