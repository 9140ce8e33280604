#include "net/mtr/mtr_report.h"

#include <json/json.h>

#include "base/json_helpers.h"

namespace zelk {
namespace {

Json::Value HopToJson(int count, const HopSummary& hop) {
  Json::Value value(Json::objectValue);
  value["count"] = count;
  value["host"] = hop.host;
  value["Loss%"] = hop.loss_percent;
  value["Snt"] = hop.sent;
  value["Last"] = hop.last;
  value["Avg"] = hop.avg;
  value["Best"] = hop.best;
  value["Wrst"] = hop.worst;
  value["StDev"] = hop.stdev;
  return value;
}

}  // namespace

std::string BuildMtrReport(const MtrReportInfo& info,
                           const std::vector<HopSummary>& hops) {
  Json::Value mtr(Json::objectValue);
  mtr["src"] = info.src_host;
  mtr["dst"] = info.target;
  mtr["tos"] = 0;
  mtr["tests"] = info.tests;
  mtr["psize"] = info.probe_size;
  mtr["bitpattern"] = 32;

  Json::Value hubs(Json::arrayValue);
  for (size_t i = 0; i < hops.size(); ++i)
    hubs.append(HopToJson(static_cast<int>(i) + 1, hops[i]));

  Json::Value report(Json::objectValue);
  report["mtr"] = mtr;
  report["hubs"] = hubs;
  Json::Value data(Json::objectValue);
  data["report"] = report;

  Json::Value root(Json::objectValue);
  root["type"] = "mtr";
  root["ts"] = static_cast<Json::Int64>(info.ts_ms);
  root["ip"] = info.local_ip;
  root["remoteIp"] = info.target;
  root["timeStart"] = static_cast<Json::Int64>(info.time_start_ms);
  root["timeEnd"] = static_cast<Json::Int64>(info.time_end_ms);
  root["loss"] = hops.empty() ? 0 : hops.back().loss_percent;
  root["rtt"] = hops.empty() ? 0 : hops.back().avg;
  root["data"] = JsonValueToString(data);
  return JsonValueToString(root);
}

}  // namespace zelk
