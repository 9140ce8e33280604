#ifndef SDK_SDK_BASE_ZELKCORE_LOG_CALLBACK_H_
#define SDK_SDK_BASE_ZELKCORE_LOG_CALLBACK_H_

#include <string>

namespace zelk {

// The application's receiver of engine log lines. It is called from any
// thread that logs, under no engine lock; it must not log through the
// engine itself (such lines would not reach it).
class ZELKCoreLogCallback {
 public:
  virtual ~ZELKCoreLogCallback() = default;
  // True: every line is forwarded, not only the engine's own.
  virtual bool IsVerboseLogEnabled() = 0;
  // `level` 0 to 4; `tag` is "ZELKCore".
  virtual void OnLog(const std::string& text, int level, const std::string& tag) = 0;
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_ZELKCORE_LOG_CALLBACK_H_
