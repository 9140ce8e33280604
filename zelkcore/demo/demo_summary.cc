/*
 * Turns one JSON value describing a run into two files in the given directory. The JSON file gets
 * the value as it is, while the text file is built section by section from chosen keys, in a fixed
 * order. Nested values go through Compact, so each entry stays on a single line. The directory has
 * to exist already, since opening the streams does not create it.
 */
#include "demo_summary.h"

#include <fstream>
#include <memory>

namespace zelk {
namespace demo {
namespace {

// An empty indentation makes the writer put the whole value on one line, so an object or array
// fits inside a line of the text.
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

}  // namespace

bool WriteSummary(const std::string& dir, const Json::Value& s) {
  std::ofstream json(dir + "/summary.json");
  Json::StreamWriterBuilder writer;
  writer["indentation"] = " ";
  json << Json::writeString(writer, s) << "\n";

  std::ofstream text(dir + "/summary.txt");
  // Since s is const, looking up an absent key yields null and adds nothing: asString then gives
  // an empty string, asInt gives 0 and a loop over it runs no rounds.
  text << "user " << s["user"].asString() << " in room " << s["room"].asString() << " with "
       << s["peer"].asString() << ", " << s["seconds"].asInt() << " s, entered "
       << (s["entered"].asBool() ? "yes" : "no") << "\n";
  for (const Json::Value& note : s["notes"]) text << "note: " << note.asString() << "\n";
  text << "\nengine calls (ms, operation, result):\n";
  for (const Json::Value& c : s["calls"]) {
    text << "  " << c["t_ms"].asInt64() << " " << c["op"].asString() << " -> "
         << Compact(c["result"]) << "\n";
  }
  text << "\ncallbacks (ms, thread, name, arguments):\n";
  for (const Json::Value& c : s["callbacks"]) {
    // Left out of this list only: summary.json still has them, and the section below prints from
    // the separate "statistics" array.
    if (c["name"].asString() == "OnStatistics") continue;
    text << "  " << c["t_ms"].asInt64() << " [" << c["thread"].asString() << "] "
         << c["name"].asString() << " " << Compact(c["args"]) << "\n";
  }
  text << "\nstatistics (ms, thread, rtt, loss up/down, bytes sent/received):\n";
  for (const Json::Value& st : s["statistics"]) {
    text << "  " << st["t_ms"].asInt64() << " [" << st["thread"].asString() << "] rtt "
         << st["rtt"].asUInt() << " loss " << st["upload_loss"].asUInt() << "/"
         << st["download_loss"].asUInt() << " bytes " << st["bytes_sent"].asUInt64() << "/"
         << st["bytes_received"].asUInt64() << "\n";
  }
  text << "\nmessages sent (ms, text, accepted):\n";
  for (const Json::Value& m : s["messages_sent"]) {
    text << "  " << m["t_ms"].asInt64() << " " << m["text"].asString() << " "
         << (m["ok"].asBool() ? "true" : "false") << "\n";
  }
  text << "\nmessages received (ms, from, seq, text):\n";
  for (const Json::Value& m : s["messages_received"]) {
    text << "  " << m["t_ms"].asInt64() << " " << m["user"].asString() << " "
         << m["seq"].asInt() << " " << m["text"].asString() << "\n";
  }
  text << "\nframes sent per phase: " << Compact(s["frames_sent"]) << "\n";
  text << "frames received per phase: " << Compact(s["frames_received"]) << "\n";
  text << "pictures: " << Compact(s["pictures"]) << "\n";
  // The key's presence decides: an empty list still prints its heading with a count of 0, an
  // absent one prints nothing.
  if (s.isMember("report_records")) {
    text << "\nreport records (" << s["report_records"].size() << "):\n";
    for (const Json::Value& r : s["report_records"]) text << "  " << Compact(r) << "\n";
  }
  return json.good() && text.good();
}

}  // namespace demo
}  // namespace zelk
