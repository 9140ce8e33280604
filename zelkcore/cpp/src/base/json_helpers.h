#ifndef BASE_JSON_HELPERS_H_
#define BASE_JSON_HELPERS_H_

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

// Lenient readers of received JSON (a number may arrive as a string) and the
// compact writer every JSON text of the engine goes through. Readers return
// true when they set the output and never throw, whatever the value's type.
namespace zelk {

bool GetStringFromJson(const Json::Value& in, std::string* out);
bool GetIntFromJson(const Json::Value& in, int* out);
bool GetInt64FromJson(const Json::Value& in, int64_t* out);
bool GetUIntFromJson(const Json::Value& in, unsigned int* out);
bool GetBoolFromJson(const Json::Value& in, bool* out);
bool GetDoubleFromJson(const Json::Value& in, double* out);

bool GetValueFromJsonArray(const Json::Value& in, size_t n, Json::Value* out);
bool GetStringFromJsonArray(const Json::Value& in, size_t n, std::string* out);

bool GetValueFromJsonObject(const Json::Value& in, const std::string& k, Json::Value* out);
bool GetIntFromJsonObject(const Json::Value& in, const std::string& k, int* out);
bool GetInt64FromJsonObject(const Json::Value& in, const std::string& k, int64_t* out);
bool GetUIntFromJsonObject(const Json::Value& in, const std::string& k, unsigned int* out);
bool GetStringFromJsonObject(const Json::Value& in, const std::string& k, std::string* out);
bool GetBoolFromJsonObject(const Json::Value& in, const std::string& k, bool* out);
bool GetDoubleFromJsonObject(const Json::Value& in, const std::string& k, double* out);

bool JsonArrayToValueVector(const Json::Value& in, std::vector<Json::Value>* out);
bool JsonArrayToStringVector(const Json::Value& in, std::vector<std::string>* out);
Json::Value ValueVectorToJsonArray(const std::vector<Json::Value>& in);
Json::Value StringVectorToJsonArray(const std::vector<std::string>& in);

// One line, no spaces, members in key order, no trailing line feed.
std::string JsonValueToString(const Json::Value& json);

// Parses `text` into `out`; false (with `out` untouched) on malformed text.
bool ParseJson(const std::string& text, Json::Value* out, std::string* error = nullptr);

}  // namespace zelk

#endif  // BASE_JSON_HELPERS_H_
