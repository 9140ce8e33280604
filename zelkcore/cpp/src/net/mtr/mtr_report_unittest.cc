#include "net/mtr/mtr_report.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

namespace zelk {
namespace {

Json::Value Parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["strictRoot"] = true;
  builder["allowSpecialFloats"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value,
                            &errors))
      << errors << " in " << text;
  return value;
}

MtrReportInfo Info() {
  MtrReportInfo info;
  info.ts_ms = 1700000003000;
  info.time_start_ms = 1700000000000;
  info.time_end_ms = 1700000002500;
  info.local_ip = "203.0.113.7";
  info.target = "198.51.100.9";
  info.src_host = "devbox";
  return info;
}

TEST(MtrReportTest, EnvelopeCarriesTheTraceAndItsLastHop) {
  HopStats router;
  router.OnProbeSent();
  router.OnProbeAnswered(4, "10.0.0.1");
  HopStats silent;
  silent.OnProbeSent();
  silent.OnProbeTimedOut();
  HopStats target;
  target.OnProbeSent();
  target.OnProbeSent();
  target.OnProbeAnswered(11, "198.51.100.9");
  target.OnProbeAnswered(13, "198.51.100.9");

  std::string text = BuildMtrReport(
      Info(), {router.Summary(), silent.Summary(), target.Summary()});
  Json::Value root = Parse(text);
  EXPECT_EQ("mtr", root["type"].asString());
  EXPECT_EQ(1700000003000, root["ts"].asInt64());
  EXPECT_EQ("203.0.113.7", root["ip"].asString());
  EXPECT_EQ("198.51.100.9", root["remoteIp"].asString());
  EXPECT_EQ(1700000000000, root["timeStart"].asInt64());
  EXPECT_EQ(1700000002500, root["timeEnd"].asInt64());
  EXPECT_EQ(0, root["loss"].asInt());
  EXPECT_EQ(12, root["rtt"].asInt());
  ASSERT_TRUE(root["data"].isString());

  Json::Value data = Parse(root["data"].asString());
  const Json::Value& mtr = data["report"]["mtr"];
  EXPECT_EQ("devbox", mtr["src"].asString());
  EXPECT_EQ("198.51.100.9", mtr["dst"].asString());
  EXPECT_EQ(0, mtr["tos"].asInt());
  EXPECT_EQ(10, mtr["tests"].asInt());
  EXPECT_EQ(64, mtr["psize"].asInt());
  EXPECT_EQ(32, mtr["bitpattern"].asInt());

  const Json::Value& hubs = data["report"]["hubs"];
  ASSERT_EQ(3u, hubs.size());
  EXPECT_EQ(1, hubs[0]["count"].asInt());
  EXPECT_EQ("10.0.0.1", hubs[0]["host"].asString());
  EXPECT_EQ(4, hubs[0]["Best"].asInt());

  const Json::Value& hole = hubs[1];
  EXPECT_EQ(2, hole["count"].asInt());
  EXPECT_EQ("Request timed out", hole["host"].asString());
  EXPECT_EQ(100, hole["Loss%"].asInt());
  EXPECT_EQ(1, hole["Snt"].asInt());
  EXPECT_EQ(0, hole["Avg"].asInt());
  EXPECT_EQ(0, hole["Best"].asInt());
  EXPECT_EQ(0, hole["Wrst"].asInt());
  EXPECT_EQ(0, hole["StDev"].asInt());

  const Json::Value& last = hubs[2];
  EXPECT_EQ(3, last["count"].asInt());
  EXPECT_EQ(2, last["Snt"].asInt());
  EXPECT_EQ(13, last["Last"].asInt());
  EXPECT_EQ(12, last["Avg"].asInt());
  EXPECT_EQ(11, last["Best"].asInt());
  EXPECT_EQ(13, last["Wrst"].asInt());
  EXPECT_EQ(1, last["StDev"].asInt());
  for (const char* key : {"count", "host", "Loss%", "Snt", "Last", "Avg",
                          "Best", "Wrst", "StDev"}) {
    EXPECT_TRUE(last.isMember(key)) << key;
  }
}

TEST(MtrReportTest, LastHopLossBecomesTheTraceLoss) {
  HopStats lossy;
  for (int i = 0; i < 4; ++i)
    lossy.OnProbeSent();
  lossy.OnProbeAnswered(20, "198.51.100.9");
  Json::Value root = Parse(BuildMtrReport(Info(), {lossy.Summary()}));
  EXPECT_EQ(75, root["loss"].asInt());
  EXPECT_EQ(20, root["rtt"].asInt());
}

TEST(MtrReportTest, NoHopsStillGivesValidJson) {
  Json::Value root = Parse(BuildMtrReport(Info(), {}));
  EXPECT_EQ(0, root["loss"].asInt());
  Json::Value data = Parse(root["data"].asString());
  EXPECT_TRUE(data["report"]["hubs"].isArray());
  EXPECT_EQ(0u, data["report"]["hubs"].size());
}

TEST(MtrReportTest, TextIsEscaped) {
  MtrReportInfo info = Info();
  info.src_host = "odd\"name\\";
  Json::Value root = Parse(BuildMtrReport(info, {}));
  Json::Value data = Parse(root["data"].asString());
  EXPECT_EQ("odd\"name\\", data["report"]["mtr"]["src"].asString());
}

}  // namespace
}  // namespace zelk
