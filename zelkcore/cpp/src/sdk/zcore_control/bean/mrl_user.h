#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_USER_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_USER_H_

#include <json/json.h>

#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "rtc_base/ref_count.h"
#include "sdk/zcore_control/bean/mrl_stream_interface.h"

namespace zelk {

// A stream announced for a user: its id and the server's parameters object.
struct MrlStreamDescription {
  std::string stream_id;
  Json::Value params;
};

// One user of a room: what the server announced and the stream objects.
class MrlUser : public rtc::RefCountInterface {
 public:
  static rtc::scoped_refptr<MrlUser> Create(const std::string& id);

  const std::string& id() const { return id_; }
  std::string nickname;
  std::string info;

  // nullptr when none.
  const MrlStreamDescription* GetStreamInfo(const std::string& stream_id) const;
  void SetStreamInfo(const std::string& stream_id, const Json::Value& params);
  void RemoveStreamInfo(const std::string& stream_id);
  const std::vector<MrlStreamDescription>& stream_infos() const { return stream_infos_; }

  // Ignored when a stream with the same id is listed.
  void AddStream(rtc::scoped_refptr<MrlStreamInterface> stream);
  rtc::scoped_refptr<MrlStreamInterface> GetStream(const std::string& stream_id) const;
  rtc::scoped_refptr<MrlStreamInterface> GetStreamByType(int type) const;
  void RemoveStream(const std::string& stream_id);
  const std::vector<rtc::scoped_refptr<MrlStreamInterface>>& streams() const { return streams_; }

  // Closes and destroys each stream, then forgets streams and stream info.
  void ClearStreams();
  // True when every stream is stopped (so also without streams).
  bool AllStreamsStopped() const;

 protected:
  explicit MrlUser(const std::string& id);
  ~MrlUser() override;

 private:
  const std::string id_;
  std::vector<MrlStreamDescription> stream_infos_;
  std::vector<rtc::scoped_refptr<MrlStreamInterface>> streams_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_USER_H_
