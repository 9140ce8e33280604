#include "sdk/zcore_control/bean/mrl_room_info.h"

#include "rtc_base/ref_counted_object.h"

namespace zelk {

rtc::scoped_refptr<MrlRoomInfo> MrlRoomInfo::Create(const std::string& room_key,
                                                    const std::string& local_user_id) {
  return rtc::scoped_refptr<MrlRoomInfo>(
      new rtc::RefCountedObject<MrlRoomInfo>(room_key, local_user_id));
}

MrlRoomInfo::MrlRoomInfo(const std::string& room_key, const std::string& user_id)
    : id(room_key), local_user_id(user_id) {}

void MrlRoomInfo::Update(const MrlJoinResult& r) {
  total = r.total;
  pagesize = r.pagesize;
  index = r.index;
  startup = r.startup;
  duration = r.duration;
  lasttime = r.lasttime;
  call_id = r.call_id;
  session_id = r.session_id;
  creator = r.creator;
  silence = r.silence;
  if (r.is_big == 0 || r.is_big == 1) is_big = r.is_big;
}

}  // namespace zelk
