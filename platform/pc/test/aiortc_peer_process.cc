/*
 * Runs a Python peer as a child process and carries one of our peer connections through an
 * offer/answer exchange with it. Messages travel as one JSON object per line; WaitUntil() is the
 * one place that reads the child, and Record() keeps the parsed lines in messages_ for the Find
 * methods. Waits for our own create and set callbacks go through WaitUntil() too, so peer lines
 * that arrive meanwhile are kept. Start() must come first, and it resets what an earlier run left.
 */
#include "pc/test/aiortc_peer_process.h"

#include <chrono>
#include <thread>
#include <utility>

#include "pc/peer_connection_test_util.h"
#include "rtc_base/ref_counted_object.h"

#ifndef ZELK_SOURCE_DIR
#define ZELK_SOURCE_DIR "."
#endif

namespace webrtc {
namespace test {

namespace {

constexpr char kPython[] = "/usr/bin/python3";
// How long one read waits before the condition is looked at again.
constexpr int kPollMs = 20;

const char* TypeName(SdpType type) {
  return type == SdpType::kOffer ? "offer" : "answer";
}

}  // namespace

rtc::scoped_refptr<PeerConnectionInterface> AiortcPeerProcess::CreateLoopbackPeerConnection(
    PeerConnectionFactoryInterface* factory, PeerConnectionObserver* observer) {
  if (factory == nullptr)
    return nullptr;
  PeerConnectionFactoryInterface::Options options;
  options.network_allow_list = {"127.0.0.1"};
  // The options belong to the factory, so they must be set before the connection is created, and
  // they stay in force for later ones.
  factory->SetOptions(options);
  PeerConnectionInterface::RTCConfiguration config;
  config.sdp_semantics = SdpSemantics::kUnifiedPlan;
  return factory->CreatePeerConnection(config, nullptr, nullptr, observer);
}

::testing::AssertionResult AiortcPeerProcess::Start(const std::string& script,
                                                    const std::vector<std::string>& args) {
  // -B stops Python from writing bytecode caches into the source tree.
  std::vector<std::string> argv = {kPython, "-B", std::string(ZELK_SOURCE_DIR) + "/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  // Old messages could otherwise satisfy the first wait of a new run. Clearing also invalidates
  // pointers got earlier from Find().
  messages_.clear();
  output_ended_ = false;
  if (!child_.Start(argv))
    return ::testing::AssertionFailure() << script << ": " << child_.error();
  return ::testing::AssertionSuccess();
}

bool AiortcPeerProcess::Send(const Json::Value& message) {
  Json::StreamWriterBuilder writer;
  // No indentation puts the whole object on one line, as the line framing needs; line breaks
  // inside the SDP are escaped in the JSON string.
  writer["indentation"] = "";
  return child_.WriteLine(Json::writeString(writer, message));
}

bool AiortcPeerProcess::SendDescription(const std::string& type, const std::string& sdp) {
  Json::Value message;
  message["type"] = type;
  message["sdp"] = sdp;
  return Send(message);
}

bool AiortcPeerProcess::WaitUntil(const std::function<bool()>& cond, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before each read, so one that already holds returns without consuming
  // output. With a quiet peer and a 50 ms timeout, reads start at about 0, 20 and 40 ms and the
  // loop ends near 60 ms.
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond())
      return true;
    std::string line;
    switch (child_.Read(&line, kPollMs)) {
      case zelk::test::ChildProcess::ReadResult::kLine:
        Record(line);
        break;
      case zelk::test::ChildProcess::ReadResult::kTimeout:
        break;
      case zelk::test::ChildProcess::ReadResult::kClosed:
      case zelk::test::ChildProcess::ReadResult::kTooLong:
        // Nothing more will come from the peer, but our own side may still get there.
        output_ended_ = true;
        // Paces the loop if a read on ended output returns at once; without it the wait could spin
        // until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        break;
    }
  }
  // A last look, for a condition that came true during the final read, or for a timeout of zero,
  // which skips the loop.
  return cond();
}

void AiortcPeerProcess::Record(const std::string& line) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value message;
  std::string errors;
  // Valid JSON that is no object, such as [1], is dropped too, because the Find methods look up
  // members by key.
  if (reader->parse(line.data(), line.data() + line.size(), &message, &errors) &&
      message.isObject())
    messages_.push_back(std::move(message));
}

const Json::Value* AiortcPeerProcess::Find(
    const std::function<bool(const Json::Value&)>& match) const {
  // The result points into messages_, so use it before the next wait: recording another line may
  // move the vector's storage.
  for (const Json::Value& message : messages_) {
    if (match(message))
      return &message;
  }
  return nullptr;
}

const Json::Value* AiortcPeerProcess::Find(const std::string& key,
                                           const std::string& value) const {
  // A message without the key reads as an empty string, so it differs from any non-empty value.
  return Find([&](const Json::Value& m) { return m.get(key, "").asString() == value; });
}

const Json::Value* AiortcPeerProcess::FindLast(const std::string& key,
                                               const std::string& value) const {
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (it->get(key, "").asString() == value)
      return &*it;
  }
  return nullptr;
}

std::string AiortcPeerProcess::PeerSaid() const {
  const Json::Value* error = FindLast("event", "error");
  return error ? " (the peer said: " + (*error)["error"].asString() + ")" : "";
}

::testing::AssertionResult AiortcPeerProcess::Create(
    PeerConnectionInterface* pc, SdpType type, std::unique_ptr<SessionDescriptionInterface>* out) {
  rtc::scoped_refptr<CreateObserver> created(new rtc::RefCountedObject<CreateObserver>());
  if (type == SdpType::kOffer)
    pc->CreateOffer(created.get(), PeerConnectionInterface::RTCOfferAnswerOptions());
  else
    pc->CreateAnswer(created.get(), PeerConnectionInterface::RTCOfferAnswerOptions());
  if (!WaitUntil([&] { return created->done(); }, kStepMs))
    return ::testing::AssertionFailure() << "no " << TypeName(type) << " created in time";
  *out = created->TakeDescription();
  if (!*out) {
    return ::testing::AssertionFailure()
           << "creating the " << TypeName(type) << ": " << created->error().message();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AiortcPeerProcess::Set(
    PeerConnectionInterface* pc, bool local,
    std::unique_ptr<SessionDescriptionInterface> description) {
  rtc::scoped_refptr<SetObserver> set(new rtc::RefCountedObject<SetObserver>());
  const char* what = local ? "SetLocalDescription" : "SetRemoteDescription";
  // The connection takes ownership of the raw pointer, hence release().
  if (local)
    pc->SetLocalDescription(set.get(), description.release());
  else
    pc->SetRemoteDescription(set.get(), description.release());
  if (!WaitUntil([&] { return set->done(); }, kStepMs))
    return ::testing::AssertionFailure() << what << " did not complete in time";
  if (!set->error().ok())
    return ::testing::AssertionFailure() << what << ": " << set->error().message();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AiortcPeerProcess::WaitForDescription(
    const std::string& type, SdpType sdp_type, std::unique_ptr<SessionDescriptionInterface>* out) {
  // The peer's end stops the wait early, but the second look decides: a peer that sent its
  // description and then exited still succeeds.
  if (!WaitUntil([&] { return Find("type", type) != nullptr || output_ended_; }) ||
      Find("type", type) == nullptr) {
    return ::testing::AssertionFailure()
           << "no " << type << " from the peer" << (output_ended_ ? ", which has ended" : "")
           << PeerSaid();
  }
  SdpParseError error;
  *out = CreateSessionDescription(sdp_type, (*Find("type", type))["sdp"].asString(), &error);
  if (!*out) {
    return ::testing::AssertionFailure()
           << "their " << type << ": " << error.description << " in " << error.line;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AiortcPeerProcess::OfferAndAcceptAnswer(
    PeerConnectionInterface* pc, const std::function<void(std::string*)>& edit,
    bool with_candidates) {
  std::unique_ptr<SessionDescriptionInterface> offer;
  ::testing::AssertionResult result = Create(pc, SdpType::kOffer, &offer);
  if (!result)
    return result;
  std::string created_text;
  offer->ToString(&created_text);
  std::string text = created_text;
  if (edit)
    edit(&text);
  // Only a changed text is parsed again; otherwise the created object itself is set.
  if (text != created_text) {
    SdpParseError error;
    offer = CreateSessionDescription(SdpType::kOffer, text, &error);
    if (!offer) {
      return ::testing::AssertionFailure()
             << "our edited offer: " << error.description << " in " << error.line;
    }
  }
  // Our offer must be set locally before their answer can be applied.
  result = Set(pc, true, std::move(offer));
  if (!result)
    return result;
  if (with_candidates)
    pc->local_description()->ToString(&text);
  if (!SendDescription("offer", text))
    return ::testing::AssertionFailure() << "the peer took no offer: " << child_.error();
  std::unique_ptr<SessionDescriptionInterface> answer;
  result = WaitForDescription("answer", SdpType::kAnswer, &answer);
  if (!result)
    return result;
  return Set(pc, false, std::move(answer));
}

::testing::AssertionResult AiortcPeerProcess::AcceptOfferAndAnswer(
    PeerConnectionInterface* pc, const std::function<void(const std::string&)>& check) {
  std::unique_ptr<SessionDescriptionInterface> offer;
  ::testing::AssertionResult result = WaitForDescription("offer", SdpType::kOffer, &offer);
  if (!result)
    return result;
  // An answer can be created only once the remote offer is set.
  result = Set(pc, false, std::move(offer));
  if (!result)
    return result;
  std::unique_ptr<SessionDescriptionInterface> answer;
  result = Create(pc, SdpType::kAnswer, &answer);
  if (!result)
    return result;
  result = Set(pc, true, std::move(answer));
  if (!result)
    return result;
  std::string text;
  // Read back after the set rather than from the created answer, so candidates gathered by now are
  // included; check() sees exactly the text that is sent.
  pc->local_description()->ToString(&text);
  if (check)
    check(text);
  if (!SendDescription("answer", text))
    return ::testing::AssertionFailure() << "the peer took no answer: " << child_.error();
  return ::testing::AssertionSuccess();
}

}  // namespace test
}  // namespace webrtc
