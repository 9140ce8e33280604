#ifndef ZELKCORE_FIELD_TRIALS_H_
#define ZELKCORE_FIELD_TRIALS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "vt/zcore_vt_result.h"

namespace zelk {

// The field trials a room's service settings turn on or off, in their
// fixed order. `user_control_video_adaption` is the application's switch
// (-1 unset, 1 on, 0 off). A service value that would run into the trial
// syntax (it holds "/") is left out, its trial with it, and named in
// `refused` (when given).
std::string BuildServiceFieldTrials(const ZcoreVTResult& result,
                                    int32_t user_control_video_adaption,
                                    std::vector<std::string>* refused = nullptr);

}  // namespace zelk

#endif  // ZELKCORE_FIELD_TRIALS_H_
