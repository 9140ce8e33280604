#ifndef SDK_ZCORE_WEBRTC_MRL_DTS_MESSAGE_H_
#define SDK_ZCORE_WEBRTC_MRL_DTS_MESSAGE_H_

#include <json/json.h>

#include <string>

// The JSON-RPC 2.0 messages of the media-server data channel ("_DTS"): the
// envelope of what the stream sends, and the reading of what the server
// sends. Every value from the server goes through the lenient readers, so a
// number written as a string still counts.
namespace zelk {

// The suffix of the channel's label, after the connection id.
extern const char kDtsLabelSuffix[];

// {"id", "jsonrpc": "2.0", "method", "params"} in the styled form, with a
// line feed at the end.
std::string BuildDtsRequest(const std::string& method, const Json::Value& params, int id);

// One text message from the media server, as read.
struct MrlDtsIncoming {
  enum Status {
    kRequest,      // has a method: to be handled
    kResponse,     // a result or an error for one of our requests
    kNotJson,      // "message format wrong"
    kNoJsonRpc,    // no "jsonrpc" of "2.0"
    kInvalid,      // none of result, method or error
  };
  Status status = kInvalid;
  bool has_id = false;
  int id = 0;
  std::string method;
  Json::Value params;
};

MrlDtsIncoming ParseDtsMessage(const std::string& text);

// What a server request asks of the stream; kNone when it asks nothing
// (an unknown method, or values that mean "no change").
struct MrlDtsCommand {
  enum Type {
    kNone,
    kVideoSwitch,        // videoAdaption: raise the video switch (enable, type 1)
    kRemoteBitrate,      // consumerBitrate
    kEnableEncoder,      // changeVideoStatus
    kPublisherQos,       // publisherQos
    kChangeRole,         // changeStreamRole
  };
  Type type = kNone;
  bool enable = true;
  unsigned int bitrate = 0;
  int layer = -1;
  int rtt = 0;
  int loss = 0;
  std::string role;
};

MrlDtsCommand DecodeDtsCommand(const std::string& method, const Json::Value& params);

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_DTS_MESSAGE_H_
