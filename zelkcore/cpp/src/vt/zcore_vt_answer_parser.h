#ifndef VT_ZCORE_VT_ANSWER_PARSER_H_
#define VT_ZCORE_VT_ANSWER_PARSER_H_

#include <cstdint>
#include <string>

#include "vt/zcore_vt_request_params.h"
#include "vt/zcore_vt_result.h"

namespace zelk {

// Failure codes of a VT answer that came but cannot be used.
enum ZcoreVTAnswerCode : int32_t {
  kVTAnswerOk = 0,
  kVTAnswerNotJson = -1,
  kVTAnswerNoData = -2,
  kVTAnswerNoUt = -3,
  kVTAnswerBadUt = -4,
  kVTAnswerNoPayload = -5,
  kVTAnswerBadPayload = -6,
};

// What one answer says, read without acting on it: the client decides on
// the IP lookup and the server clock.
struct ZcoreVTAnswer {
  int32_t code = kVTAnswerOk;
  // For the application, whole: it may hold the token, so log it only
  // through VTTextForLog.
  std::string message;
  ZcoreVTResult result;

  bool has_services = false;
  // "ip_accurate" false and an "ip_url" to ask for the client's address.
  bool ip_inaccurate = false;
  std::string ip_url;
  bool has_timestamp = false;
  int64_t timestamp_ms = 0;  // the server's clock
  std::string payload;       // the token's decoded middle part
};

// Reads `answer` (the body of a VT request's reply) into `out`. The result's
// request texts come from `params`, and "proxies" of the services is
// replaced by `params.proxies` when that is not empty. Never fails on any
// input: a bad answer gives its code and message.
void ParseVTAnswer(const std::string& answer, const ZcoreVTRequestParams& params,
                   ZcoreVTAnswer* out);

// The address in a client-IP lookup's answer ("data"."ip"); false when the
// answer is not JSON or holds none. `not_json` tells the two apart.
bool ParseClientIpAnswer(const std::string& answer, std::string* ip, bool* not_json);

// The flags of "extend": 1 to 8 hexadecimal characters; false (and no
// change) for any other text.
bool ParseVTExtendFlags(const std::string& text, ZcoreVTResult* result);

}  // namespace zelk

#endif  // VT_ZCORE_VT_ANSWER_PARSER_H_
