#ifndef VT_ZCORE_VT_REQUEST_OBSERVER_H_
#define VT_ZCORE_VT_REQUEST_OBSERVER_H_

#include <cstdint>
#include <string>

#include "vt/zcore_vt_result.h"

namespace zelk {

// How a VT client reports the one outcome of its request. Called on the
// client's thread; the implementation hands the outcome on by a post.
class ZcoreVTRequestObserver {
 public:
  virtual ~ZcoreVTRequestObserver() = default;
  // `code`: a transport code after the last retry, or -1 to -6 for an answer
  // that cannot be used. `message` may hold the token: log it masked.
  virtual void OnVTResultFailed(const std::string& client_id, int32_t code,
                                const std::string& message) = 0;
  virtual void OnVTResultSucceed(const std::string& client_id, const std::string& answer,
                                 const ZcoreVTResult& result) = 0;
};

}  // namespace zelk

#endif  // VT_ZCORE_VT_REQUEST_OBSERVER_H_
