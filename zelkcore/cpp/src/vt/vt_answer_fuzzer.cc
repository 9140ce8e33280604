// VT answers come from the service: parsing one never crashes and gives one
// of its codes, and the log form of any answer that parses keeps parsing,
// with its token masked.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/json_helpers.h"
#include "vt/zcore_vt_answer_parser.h"
#include "vt/zcore_vt_log_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);
  zelk::ZcoreVTRequestParams params;
  params.sig = "sig";
  zelk::ZcoreVTAnswer parsed;
  zelk::ParseVTAnswer(answer, params, &parsed);
  if (parsed.code < zelk::kVTAnswerBadPayload || parsed.code > zelk::kVTAnswerOk) abort();
  if (parsed.code == zelk::kVTAnswerOk) {
    if (!parsed.message.empty() || parsed.result.ut.find('.') == std::string::npos) abort();
  } else if (parsed.message.empty()) {
    abort();
  }
  std::string ip;
  bool not_json = false;
  zelk::ParseClientIpAnswer(answer, &ip, &not_json);

  const std::string logged = zelk::VTTextForLog(answer);
  Json::Value root;
  if (!zelk::ParseJson(answer, &root)) return 0;
  Json::Value masked;
  if (!zelk::ParseJson(logged, &masked)) abort();
  if (root.isObject() && root["data"].isObject() && root["data"]["ut"].isString()) {
    const Json::Value& ut = masked["data"]["ut"];
    if (!ut.isString() || ut.asString() != zelk::kVTLogMask) abort();
  }
  return 0;
}
