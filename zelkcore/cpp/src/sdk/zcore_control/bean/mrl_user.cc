#include "sdk/zcore_control/bean/mrl_user.h"

#include <algorithm>

#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {

rtc::scoped_refptr<MrlUser> MrlUser::Create(const std::string& id) {
  return rtc::scoped_refptr<MrlUser>(new rtc::RefCountedObject<MrlUser>(id));
}

MrlUser::MrlUser(const std::string& id) : id_(id) {}

MrlUser::~MrlUser() { ZLOG(LS_INFO) << "~MrlUser" << " id: " << id_; }

const MrlStreamDescription* MrlUser::GetStreamInfo(const std::string& stream_id) const {
  for (const MrlStreamDescription& s : stream_infos_) {
    if (s.stream_id == stream_id) return &s;
  }
  return nullptr;
}

void MrlUser::SetStreamInfo(const std::string& stream_id, const Json::Value& params) {
  for (MrlStreamDescription& s : stream_infos_) {
    if (s.stream_id == stream_id) {
      s.params = params;
      return;
    }
  }
  stream_infos_.push_back({stream_id, params});
}

void MrlUser::RemoveStreamInfo(const std::string& stream_id) {
  auto it = std::find_if(stream_infos_.begin(), stream_infos_.end(),
                         [&](const MrlStreamDescription& s) { return s.stream_id == stream_id; });
  if (it != stream_infos_.end()) stream_infos_.erase(it);
}

void MrlUser::AddStream(rtc::scoped_refptr<MrlStreamInterface> stream) {
  if (!stream || GetStream(stream->GetStreamId())) return;
  streams_.push_back(std::move(stream));
}

rtc::scoped_refptr<MrlStreamInterface> MrlUser::GetStream(const std::string& stream_id) const {
  for (const auto& s : streams_) {
    if (s->GetStreamId() == stream_id) return s;
  }
  return nullptr;
}

rtc::scoped_refptr<MrlStreamInterface> MrlUser::GetStreamByType(int type) const {
  for (const auto& s : streams_) {
    if (s->GetStreamType() == type) return s;
  }
  return nullptr;
}

void MrlUser::RemoveStream(const std::string& stream_id) {
  auto it = std::find_if(streams_.begin(), streams_.end(),
                         [&](const auto& s) { return s->GetStreamId() == stream_id; });
  if (it != streams_.end()) streams_.erase(it);
}

void MrlUser::ClearStreams() {
  // A stream's Close may reach back into this user; work on a copy.
  std::vector<rtc::scoped_refptr<MrlStreamInterface>> streams;
  streams.swap(streams_);
  for (const auto& s : streams) {
    s->Close();
    s->Destroy();
  }
  stream_infos_.clear();
}

bool MrlUser::AllStreamsStopped() const {
  return std::all_of(streams_.begin(), streams_.end(), [](const auto& s) { return s->IsStopped(); });
}

}  // namespace zelk
