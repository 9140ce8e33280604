#ifndef NET_HTTP_MRL_HTTP_TYPES_H_
#define NET_HTTP_MRL_HTTP_TYPES_H_

// What the engine's HTTP front ends hand their callers.

#include <functional>
#include <map>
#include <string>

#include "sdk/sdk_base/mrl_common.h"

namespace zelk {

// (response body, result): both front ends call it with these.
typedef std::function<void(const std::string& body, const MrlError& error)> MrlHttpCallback;
// Applied in ascending byte order of the names.
typedef std::map<std::string, std::string> MrlHttpHeaders;

// Calls `callback` when it holds a target: an empty one is a caller error
// that is logged, not a reason to abort the process.
void RunMrlHttpCallback(const MrlHttpCallback& callback, const std::string& body,
                        const MrlError& error);

}  // namespace zelk

#endif  // NET_HTTP_MRL_HTTP_TYPES_H_
