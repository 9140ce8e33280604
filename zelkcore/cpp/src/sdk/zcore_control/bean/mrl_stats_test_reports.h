#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_STATS_TEST_REPORTS_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_STATS_TEST_REPORTS_H_

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/stats_types.h"

namespace zelk {
namespace test {

// Hand-built legacy statistics, as the platform would hand them over.
class TestReports {
 public:
  webrtc::StatsReport* Add(webrtc::StatsReport::Type type, const std::string& id,
                           std::initializer_list<std::pair<const char*, std::string>> values) {
    auto r = std::make_unique<webrtc::StatsReport>(type, id, 0);
    for (const auto& [name, value] : values) r->AddString(name, value);
    owned_.push_back(std::move(r));
    return owned_.back().get();
  }
  webrtc::StatsReports Get() const {
    webrtc::StatsReports out;
    for (const auto& r : owned_) out.push_back(r.get());
    return out;
  }

 private:
  std::vector<std::unique_ptr<webrtc::StatsReport>> owned_;
};

}  // namespace test
}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_STATS_TEST_REPORTS_H_
