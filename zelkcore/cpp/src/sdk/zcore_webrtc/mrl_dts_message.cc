/*
 * Wraps outgoing calls in a JSON-RPC envelope and reads incoming text in two stages that share no
 * state. ParseDtsMessage checks the envelope and sorts the message by status; DecodeDtsCommand
 * then takes a method name with its params and yields a typed command. Both start from a struct of
 * defaults and overwrite just what reads, so unreadable members leave the defaults standing.
 */
#include "sdk/zcore_webrtc/mrl_dts_message.h"

#include "base/json_helpers.h"

namespace zelk {

namespace {

// Sets `out` only when the member reads: a reader may write its output
// before it refuses a value, which would lose the default.
template <class T>
bool ReadMember(bool (*reader)(const Json::Value&, const std::string&, T*), const Json::Value& in,
                const char* key, T* out) {
  T value{};
  if (!reader(in, key, &value)) return false;
  *out = value;
  return true;
}

}  // namespace

const char kDtsLabelSuffix[] = "_DTS";

std::string BuildDtsRequest(const std::string& method, const Json::Value& params, int id) {
  Json::Value envelope(Json::objectValue);
  envelope["jsonrpc"] = "2.0";
  envelope["method"] = method;
  envelope["params"] = params;
  envelope["id"] = id;
  // The server reads the styled form the engine has always sent.
  return envelope.toStyledString();
}

MrlDtsIncoming ParseDtsMessage(const std::string& text) {
  MrlDtsIncoming in;
  Json::Value doc;
  if (!ParseJson(text, &doc) || !doc.isObject()) {
    in.status = MrlDtsIncoming::kNotJson;
    return in;
  }
  // The type test comes first because asString also converts numbers: a numeric 2.0 is refused,
  // and a missing member reads as null and is refused too.
  const Json::Value version = doc.get("jsonrpc", Json::Value());
  if (!version.isString() || version.asString() != "2.0") {
    in.status = MrlDtsIncoming::kNoJsonRpc;
    return in;
  }
  in.has_id = ReadMember(GetIntFromJsonObject, doc, "id", &in.id);
  Json::Value result;
  // A result counts only beside a readable id: id "abc" with a result ends as kInvalid, while an
  // error needs no id.
  bool has_result = in.has_id && GetValueFromJsonObject(doc, "result", &result);
  bool has_method = ReadMember(GetStringFromJsonObject, doc, "method", &in.method);
  Json::Value error;
  bool has_error = GetValueFromJsonObject(doc, "error", &error);
  // A method wins over a result or error in the same message.
  if (has_method) {
    GetValueFromJsonObject(doc, "params", &in.params);
    in.status = MrlDtsIncoming::kRequest;
  } else if (has_result || has_error) {
    in.status = MrlDtsIncoming::kResponse;
  } else {
    in.status = MrlDtsIncoming::kInvalid;
  }
  return in;
}

MrlDtsCommand DecodeDtsCommand(const std::string& method, const Json::Value& params) {
  MrlDtsCommand cmd;
  // Params of another type than an object read as all defaults.
  const Json::Value p = params.isObject() ? params : Json::Value(Json::objectValue);
  if (method == "videoAdaption") {
    cmd.type = MrlDtsCommand::kVideoSwitch;
    ReadMember(GetBoolFromJsonObject, p, "video_enable", &cmd.enable);
  } else if (method == "consumerBitrate") {
    ReadMember(GetUIntFromJsonObject, p, "bitrate", &cmd.bitrate);
    if (cmd.bitrate != 0) cmd.type = MrlDtsCommand::kRemoteBitrate;
  } else if (method == "changeVideoStatus") {
    // Unlike videoAdaption, a missing enable here means no command.
    if (ReadMember(GetBoolFromJsonObject, p, "enable", &cmd.enable)) {
      cmd.type = MrlDtsCommand::kEnableEncoder;
      ReadMember(GetIntFromJsonObject, p, "layer", &cmd.layer);
    }
  } else if (method == "publisherQos") {
    ReadMember(GetIntFromJsonObject, p, "rtt", &cmd.rtt);
    ReadMember(GetIntFromJsonObject, p, "loss", &cmd.loss);
    // The rtt alone decides: rtt 0 with loss 3 stays kNone, though loss is still filled in.
    if (cmd.rtt > 0) cmd.type = MrlDtsCommand::kPublisherQos;
  } else if (method == "changeStreamRole") {
    cmd.type = MrlDtsCommand::kChangeRole;
    ReadMember(GetStringFromJsonObject, p, "streamRole", &cmd.role);
  }
  return cmd;
}

}  // namespace zelk
