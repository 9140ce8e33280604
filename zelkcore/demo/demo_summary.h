#ifndef ZELKCORE_DEMO_DEMO_SUMMARY_H_
#define ZELKCORE_DEMO_DEMO_SUMMARY_H_

// The side's summary: summary.json whole, summary.txt for people (the
// callbacks in order with their threads, statistics, messages).
#include <json/json.h>

#include <string>

namespace zelk {
namespace demo {

bool WriteSummary(const std::string& dir, const Json::Value& summary);

}  // namespace demo
}  // namespace zelk

#endif  // ZELKCORE_DEMO_DEMO_SUMMARY_H_
