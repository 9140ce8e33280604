#ifndef SDK_SDK_BASE_MRL_ERROR_H_
#define SDK_SDK_BASE_MRL_ERROR_H_

#include <cstdint>
#include <string>

namespace zelk {

// The result record of HTTP front ends, JSON-RPC answers and room errors.
struct MrlError {
  std::string message;
  int32_t code = 0;
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_MRL_ERROR_H_
