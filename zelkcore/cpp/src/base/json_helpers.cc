#include "base/json_helpers.h"

#include <errno.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace zelk {
namespace {

// The string branch of the number readers: base 10, the whole text, no range
// error. The parsed value is stored even when the checks fail, as callers
// of this lenient reader expect.
template <typename T, typename ParseFn>
bool ParseWholeText(const std::string& text, T* out, ParseFn parse) {
  errno = 0;
  const char* begin = text.c_str();
  char* end = nullptr;
  auto value = parse(begin, &end);
  *out = static_cast<T>(value);
  return end != begin && *end == '\0' && errno == 0;
}

}  // namespace

bool GetStringFromJson(const Json::Value& in, std::string* out) {
  char buf[32];
  if (in.isString()) {
    *out = in.asString();
  } else if (in.isBool()) {
    *out = in.asBool() ? "true" : "false";
  } else if (in.isInt()) {
    snprintf(buf, sizeof(buf), "%d", in.asInt());
    *out = buf;
  } else if (in.isUInt()) {
    snprintf(buf, sizeof(buf), "%u", in.asUInt());
    *out = buf;
  } else if (in.isInt64()) {
    // Integral values past 32 bits (server timestamps, large ids) keep all
    // their digits; "%g" would turn them into "1.7e+12".
    snprintf(buf, sizeof(buf), "%" PRId64, static_cast<int64_t>(in.asInt64()));
    *out = buf;
  } else if (in.isUInt64()) {
    snprintf(buf, sizeof(buf), "%" PRIu64, static_cast<uint64_t>(in.asUInt64()));
    *out = buf;
  } else if (in.isDouble()) {
    snprintf(buf, sizeof(buf), "%g", in.asDouble());
    *out = buf;
  } else {
    return false;
  }
  return true;
}

bool GetIntFromJson(const Json::Value& in, int* out) {
  if (in.isString()) {
    long value = 0;
    bool ok = ParseWholeText(in.asString(), &value,
                             [](const char* s, char** e) { return strtol(s, e, 10); });
    *out = static_cast<int>(value);
    return ok && value >= -2147483648L && value <= 2147483647L;
  }
  if (!in.isConvertibleTo(Json::intValue)) return false;
  *out = in.asInt();
  return true;
}

bool GetInt64FromJson(const Json::Value& in, int64_t* out) {
  if (in.isString()) {
    long long value = 0;
    bool ok = ParseWholeText(in.asString(), &value,
                             [](const char* s, char** e) { return strtoll(s, e, 10); });
    *out = value;
    return ok;
  }
  if (!in.isInt64()) return false;
  *out = in.asInt64();
  return true;
}

bool GetUIntFromJson(const Json::Value& in, unsigned int* out) {
  if (in.isString()) {
    unsigned long value = 0;
    bool ok = ParseWholeText(in.asString(), &value,
                             [](const char* s, char** e) { return strtoul(s, e, 10); });
    *out = static_cast<unsigned int>(value);
    return ok && value < 4294967296UL;
  }
  if (!in.isConvertibleTo(Json::uintValue)) return false;
  *out = in.asUInt();
  return true;
}

bool GetBoolFromJson(const Json::Value& in, bool* out) {
  if (in.isString()) {
    const std::string& s = in.asString();
    if (s == "true") {
      *out = true;
      return true;
    }
    if (s == "false") {
      *out = false;
      return true;
    }
    return false;
  }
  if (in.isNumeric()) {
    *out = in.asDouble() != 0.0;
    return true;
  }
  if (in.isBool()) {
    *out = in.asBool();
    return true;
  }
  if (in.isNull()) {
    *out = false;
    return true;
  }
  return false;
}

bool GetDoubleFromJson(const Json::Value& in, double* out) {
  if (in.isString()) {
    return ParseWholeText(in.asString(), out, [](const char* s, char** e) { return strtod(s, e); });
  }
  if (in.isNumeric()) {
    *out = in.asDouble();
    return true;
  }
  if (in.isBool()) {
    *out = in.asBool() ? 1.0 : 0.0;
    return true;
  }
  if (in.isNull()) {
    *out = 0.0;
    return true;
  }
  return false;
}

bool GetValueFromJsonArray(const Json::Value& in, size_t n, Json::Value* out) {
  if (!in.isArray() || n >= in.size()) return false;
  *out = in[static_cast<Json::ArrayIndex>(n)];
  return true;
}

bool GetStringFromJsonArray(const Json::Value& in, size_t n, std::string* out) {
  Json::Value x;
  return GetValueFromJsonArray(in, n, &x) && GetStringFromJson(x, out);
}

bool GetValueFromJsonObject(const Json::Value& in, const std::string& k, Json::Value* out) {
  if (!in.isObject() || !in.isMember(k)) return false;
  *out = in[k];
  return true;
}

#define ZELK_OBJECT_READER(Name, Type, Reader)                                      \
  bool Name(const Json::Value& in, const std::string& k, Type* out) {              \
    Json::Value x;                                                                 \
    return GetValueFromJsonObject(in, k, &x) && Reader(x, out);                    \
  }

ZELK_OBJECT_READER(GetIntFromJsonObject, int, GetIntFromJson)
ZELK_OBJECT_READER(GetInt64FromJsonObject, int64_t, GetInt64FromJson)
ZELK_OBJECT_READER(GetUIntFromJsonObject, unsigned int, GetUIntFromJson)
ZELK_OBJECT_READER(GetStringFromJsonObject, std::string, GetStringFromJson)
ZELK_OBJECT_READER(GetBoolFromJsonObject, bool, GetBoolFromJson)
ZELK_OBJECT_READER(GetDoubleFromJsonObject, double, GetDoubleFromJson)
#undef ZELK_OBJECT_READER

bool JsonArrayToValueVector(const Json::Value& in, std::vector<Json::Value>* out) {
  out->clear();
  if (!in.isArray()) return false;
  for (Json::ArrayIndex i = 0; i < in.size(); ++i) out->push_back(in[i]);
  return true;
}

bool JsonArrayToStringVector(const Json::Value& in, std::vector<std::string>* out) {
  out->clear();
  if (!in.isArray()) return false;
  for (Json::ArrayIndex i = 0; i < in.size(); ++i) {
    std::string s;
    if (!GetStringFromJson(in[i], &s)) return false;
    out->push_back(s);
  }
  return true;
}

Json::Value ValueVectorToJsonArray(const std::vector<Json::Value>& in) {
  Json::Value result(Json::arrayValue);
  for (const auto& v : in) result.append(v);
  return result;
}

Json::Value StringVectorToJsonArray(const std::vector<std::string>& in) {
  Json::Value result(Json::arrayValue);
  for (const auto& s : in) result.append(s);
  return result;
}

std::string JsonValueToString(const Json::Value& json) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, json);
}

bool ParseJson(const std::string& text, Json::Value* out, std::string* error) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errs;
  bool ok = false;
  try {
    ok = reader->parse(text.data(), text.data() + text.size(), &value, &errs);
  } catch (const std::exception& e) {
    // jsoncpp throws on input nested past its stack limit; peer text must
    // never take the process down.
    errs = e.what();
  }
  if (!ok) {
    if (error) *error = errs;
    return false;
  }
  *out = std::move(value);
  return true;
}

}  // namespace zelk
