#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_ROOM_INFO_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_ROOM_INFO_H_

#include <cstdint>
#include <string>

#include "api/scoped_refptr.h"
#include "rtc_base/ref_count.h"
#include "sdk/zcore_control/signal_body/mrl_result_body.h"

namespace zelk {

// The room's numbers as the last join or sync result gave them.
class MrlRoomInfo : public rtc::RefCountInterface {
 public:
  static rtc::scoped_refptr<MrlRoomInfo> Create(const std::string& room_key,
                                                const std::string& local_user_id);

  // Copies the result's numbers; "isBig" only when it is 0 or 1.
  void Update(const MrlJoinResult& result);

  const std::string id;
  const std::string local_user_id;
  std::string call_id;
  std::string session_id;
  std::string creator;
  int total = 0;
  int pagesize = 0;
  int index = 0;
  int64_t startup = 0;
  int64_t duration = 0;
  int64_t lasttime = 0;
  bool silence = false;
  int is_big = 0;

 protected:
  MrlRoomInfo(const std::string& room_key, const std::string& local_user_id);
  ~MrlRoomInfo() override = default;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_ROOM_INFO_H_
