// A stream against real media servers: the media fixture of tests/service
// for the "_DTS" channel and the remote description, our own platform's
// server for SEI (the fixture re-encodes video, so SEI does not cross it).
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/base/test_pattern_capturer.h"
#include "rtc_base/thread.h"
#include "sdk/zcore_control/mrl_stream.h"
#include "sdk/zcore_control/test/stream_test_base.h"

namespace zelk {
namespace {

using test::StreamRecorder;
using test::StreamSetup;
using S = MrlStreamState;

class SeiTexts : public webrtc::SeiObserver {
 public:
  void OnRecvSEIMsg(const char* data, int length) override {
    std::lock_guard<std::mutex> lock(mu_);
    texts_.emplace_back(data, static_cast<size_t>(length));
  }
  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> lock(mu_);
    return texts_;
  }
  bool Has(const std::string& text) {
    for (const std::string& t : texts()) {
      if (t == text) return true;
    }
    return false;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> texts_;
};

class MrlStreamMediaTest : public test::StreamTestBase {
 protected:
  // Publishes `stream` to the media fixture: its session id.
  std::string PublishToFixture(MrlStream* stream, StreamRecorder* recorder,
                               const std::function<void()>& before_answer = nullptr) {
    Run([&] { stream->Publish(); });
    std::string offer;
    EXPECT_TRUE(WaitOffer(stream, recorder, &offer));
    if (before_answer) Run(before_answer);
    std::string session;
    const std::string answer = FixtureAnswer(offer, &session);
    const uint32_t number = stream->sdp_session();
    Run([&] { stream->OnSetAnswer(answer, number); });
    return session;
  }

  bool WaitChannelOpen(MrlStream* stream) {
    return Wait([stream] {
      return stream->state() == S::kConnected &&
             stream->dc_state() == webrtc::DataChannelInterface::kOpen;
    });
  }
};

// "setrate" and "changeStreamRole" asked for while the offer waits reach the
// server once its channel opens, each exactly once; later ones go at once.
TEST_F(MrlStreamMediaTest, RateAndRoleWantedBeforeTheChannelOpensReachTheServerOnce) {
  StreamRecorder& recorder = *NewRecorder();
  rtc::scoped_refptr<MrlStream> stream = MakeStream(StreamSetup(), &recorder, "cam-r");
  const std::string session = PublishToFixture(stream.get(), &recorder, [&] {
    stream->SetVideoInfos({{1280, 720, 1500}}, 20, 0, true);
    stream->SetStreamRole(1);
    EXPECT_EQ(kPendingOffer | kPendingSetRate | kPendingRole, stream->pending());
    // An open that the peer posted for the channel of an earlier
    // negotiation: this one's channel is still connecting, so nothing goes.
    stream->webrtc_peer()->SignalDataChannelState(webrtc::DataChannelInterface::kOpen);
    EXPECT_EQ(kPendingOffer | kPendingSetRate | kPendingRole, stream->pending());
  });
  ASSERT_TRUE(WaitChannelOpen(stream.get()));
  ASSERT_TRUE(Wait([&] {
    return FixtureMessages(session, "setrate") >= 1 &&
           FixtureMessages(session, "changeStreamRole") >= 1;
  }));
  // Time for a second copy to show up, if one were sent.
  Pass(500);
  EXPECT_EQ(1, FixtureMessages(session, "setrate"));
  EXPECT_EQ(1, FixtureMessages(session, "changeStreamRole"));
  Json::Value query;
  query["session"] = session;
  query["method"] = "setrate";
  Json::Value items = env_.service().Control("media/messages", query)["items"];
  ASSERT_EQ(1u, items.size());
  const Json::Value& params = items[0]["json"]["params"];
  EXPECT_EQ(1280, params["width"].asInt());
  EXPECT_EQ(720, params["height"].asInt());
  EXPECT_EQ(20, params["fps"].asInt());
  EXPECT_EQ(params["audioAS"].asInt() + params["videoAS"].asInt(), params["rate"].asInt());
  query["method"] = "changeStreamRole";
  items = env_.service().Control("media/messages", query)["items"];
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ("screen", items[0]["json"]["params"]["streamRole"].asString());
  Run([&] {
    EXPECT_EQ(0u, stream->pending() & (kPendingSetRate | kPendingRole));
    // With the channel open they go at once.
    stream->SetVideoInfos({{640, 360, 600}}, 20, 0, true);
    stream->SetStreamRole(0);
  });
  ASSERT_TRUE(Wait([&] {
    return FixtureMessages(session, "setrate") == 2 &&
           FixtureMessages(session, "changeStreamRole") == 2;
  }));
}

// The server's "videoAdaption" switches a local stream's video. A change
// the user makes while it is off waits, and is told (whichever way it went)
// with video changed when the server switches video back on; the switch
// after that carries no change.
TEST_F(MrlStreamMediaTest, VideoAdaptionHoldsTheUsersChangeUntilVideoIsBack) {
  StreamRecorder& recorder = *NewRecorder();
  rtc::scoped_refptr<MrlStream> stream = MakeStream(StreamSetup(), &recorder, "cam-q");
  const std::string session = PublishToFixture(stream.get(), &recorder);
  ASSERT_TRUE(WaitChannelOpen(stream.get()));
  ASSERT_TRUE(FixtureChannelOpen(session));

  auto adaption = [&](bool enable, size_t switches) {
    FixtureSend(session, "videoAdaption", enable ? "{\"video_enable\":true}" : "{\"video_enable\":false}");
    ASSERT_TRUE(Wait([&] {
      int n = recorder.Count("VideoSwitch:0") + recorder.Count("VideoSwitch:1");
      return static_cast<size_t>(n) == switches;
    }));
  };
  Run([&] { recorder.Clear(); });
  adaption(false, 1);
  Run([&] {
    ASSERT_EQ(1u, recorder.controls.size());
    EXPECT_FALSE(recorder.controls[0].video_enable);
    EXPECT_FALSE(recorder.controls[0].video_changed);
    EXPECT_FALSE(stream->qoe_video_state());
    // The user turns video off meanwhile: nothing is told yet.
    recorder.Clear();
    stream->EnableVideo(false);
    EXPECT_TRUE(recorder.controls.empty());
    EXPECT_EQ(kPendingQoeVideo, stream->pending() & kPendingQoeVideo);
  });
  // The same decision twice is one switch.
  FixtureSend(session, "videoAdaption", "{\"video_enable\":false}");
  adaption(true, 1);
  Run([&] {
    std::vector<std::string> qoe;
    for (const std::string& c : recorder.calls) {
      if (c.rfind("Control", 0) == 0 || c.rfind("VideoSwitch", 0) == 0) qoe.push_back(c);
    }
    EXPECT_EQ((std::vector<std::string>{"Control:V", "VideoSwitch:1"}), qoe);
    ASSERT_EQ(1u, recorder.controls.size());
    EXPECT_FALSE(recorder.controls[0].video_enable);  // the user's off, now told
    EXPECT_TRUE(recorder.controls[0].video_changed);
    EXPECT_EQ(stream->video_seq(), recorder.controls[0].video_seq);
    EXPECT_EQ(0u, stream->pending() & kPendingQoeVideo);
    // On again by the user, off and on by the server: the switch back
    // carries the change, the next pair none.
    stream->EnableVideo(true);
    ASSERT_EQ(2u, recorder.controls.size());
    EXPECT_TRUE(recorder.controls[1].video_enable);
    recorder.Clear();
  });
  adaption(false, 1);
  Run([&] { stream->EnableVideo(false); });
  Run([&] { stream->EnableVideo(true); });
  adaption(true, 2);
  Run([&] {
    ASSERT_EQ(2u, recorder.controls.size());
    EXPECT_FALSE(recorder.controls[0].video_changed);  // the server's off
    EXPECT_TRUE(recorder.controls[1].video_changed);
    EXPECT_TRUE(recorder.controls[1].video_enable);
    recorder.Clear();
  });
  adaption(false, 1);
  adaption(true, 2);
  Run([&] {
    ASSERT_EQ(2u, recorder.controls.size());
    EXPECT_FALSE(recorder.controls[1].video_changed);
    EXPECT_TRUE(recorder.controls[1].video_enable);
  });
  // Each switch of type 1 is a layer action.
  EXPECT_FALSE(capture_.Named("videoLayerDisable").empty());
  EXPECT_FALSE(capture_.Named("videoLayerEnable").empty());
}

// A remote description the peer cannot apply fails this negotiation: the
// stream reports a failed connection (the client retries it) instead of
// waiting in HasAnswer for good, and a restart then connects.
TEST_F(MrlStreamMediaTest, AnswerThatCannotBeAppliedIsAFailedConnection) {
  struct Case {
    const char* name;
    bool host_answer;  // the fixture names its host by a name that does not resolve
  };
  for (const Case& c : {Case{"unresolvable host", true}, Case{"broken description", false}}) {
    SCOPED_TRACE(c.name);
    if (c.host_answer) {
      Json::Value options;
      options["candidate_host"] = "no-such-host.invalid";
      options["times"] = 1;
      ASSERT_TRUE(env_.service().Control("media/options", options)["ok"].asBool());
    }
    StreamRecorder& recorder = *NewRecorder();
    StreamSetup setup;
    setup.local = false;
    rtc::scoped_refptr<MrlStream> stream = MakeStream(setup, &recorder, "them-f");
    Run([&] { stream->Subscribe(); });
    std::string offer;
    ASSERT_TRUE(WaitOffer(stream.get(), &recorder, &offer));
    std::string answer = FixtureAnswer(offer, nullptr);
    if (!c.host_answer) {
      // No ICE credentials: the description is refused.
      size_t at;
      while ((at = answer.find("a=ice-ufrag:")) != std::string::npos) {
        answer.erase(at, answer.find("\r\n", at) + 2 - at);
      }
    }
    const uint32_t number = stream->sdp_session();
    Run([&] { stream->OnSetAnswer(answer, number); });
    ASSERT_TRUE(Wait([&] { return recorder.Has("Conn:Failed"); }, 15000));
    Run([&] {
      EXPECT_EQ(S::kDisconnect, stream->state());
      EXPECT_EQ(1, recorder.Count("Conn:Failed"));
      stream->ReStartStream();
    });
    ASSERT_TRUE(WaitOffer(stream.get(), &recorder, &offer));
    answer = FixtureAnswer(offer, nullptr);
    const uint32_t second = stream->sdp_session();
    Run([&] { stream->OnSetAnswer(answer, second); });
    ASSERT_TRUE(Wait([&] { return stream->state() == S::kConnected; }));
    Run([&] { stream->Destroy(); });
  }
}

// SEI to a server of our own platform: text goes through; a message with a
// zero byte inside its length or longer than 999 bytes is refused whole.
TEST_F(MrlStreamMediaTest, SeiCarriesTextAndRefusesWhatItWouldCut) {
  SeiTexts heard;
  StartServer(&heard);
  rtc::scoped_refptr<cricket::TestPatternCapturer> camera(
      new rtc::RefCountedObject<cricket::TestPatternCapturer>(320, 180));
  std::unique_ptr<rtc::Thread> capture = rtc::Thread::Create();
  ASSERT_TRUE(capture->Start());
  StreamRecorder& recorder = *NewRecorder();
  StreamSetup setup;
  setup.video_codec = "H264";
  setup.layers = {{320, 180, 300}};
  rtc::scoped_refptr<MrlStream> stream = MakeStream(setup, &recorder, "cam-s");
  Run([&] {
    stream->Preview();
    stream->SetOrUpdateVideoSource(camera);
    stream->Publish();
  });
  std::string offer;
  ASSERT_TRUE(WaitOffer(stream.get(), &recorder, &offer));
  const std::string answer = ServerAnswer(offer);
  const uint32_t number = stream->sdp_session();
  Run([&] { stream->OnSetAnswer(answer, number); });
  ASSERT_TRUE(Wait([&] { return stream->state() == S::kConnected; }));
  camera->Start(capture.get(), 30);
  ASSERT_TRUE(Wait([&] { return recorder.Has("SentFirstVideo:0:1") ||
                                recorder.Has("SentFirstVideo:0:0"); }));

  const std::string with_zero("before\0after", 12);
  const std::string longest(MrlStream::kMaxSeiLength, 'l');
  const std::string too_long(MrlStream::kMaxSeiLength + 1, 't');
  Run([&] {
    EXPECT_FALSE(stream->SendSEIMsg(with_zero.data(), static_cast<int>(with_zero.size()), 1));
    EXPECT_FALSE(stream->SendSEIMsg(too_long.data(), static_cast<int>(too_long.size()), 1));
    EXPECT_FALSE(stream->SendSEIMsg(nullptr, 4, 1));
    EXPECT_FALSE(stream->SendSEIMsg("x", 0, 1));
  });
  // Whatever is refused is never heard; what follows is.
  Run([&] { EXPECT_TRUE(stream->SendSEIMsg("hello", 5, 1)); });
  ASSERT_TRUE(Wait([&] { return heard.Has("hello"); }, 10000));
  Run([&] {
    // Only the length counts: the text is cut there.
    EXPECT_TRUE(stream->SendSEIMsg("short and more", 5, 1));
  });
  ASSERT_TRUE(Wait([&] { return heard.Has("short"); }, 10000));
  Run([&] { EXPECT_TRUE(stream->SendSEIMsg(longest.data(), static_cast<int>(longest.size()), 1)); });
  ASSERT_TRUE(Wait([&] { return heard.Has(longest); }, 10000));
  for (const std::string& text : heard.texts()) {
    EXPECT_TRUE(text == "hello" || text == "short" || text == longest) << text.substr(0, 40);
  }
  camera->Stop();
  Run([&] {
    stream->UnPublish();
    // A stopped stream sends nothing.
    EXPECT_FALSE(stream->SendSEIMsg("late", 4, 1));
  });
}

// Made with encoded data, a local stream hands its send streams registries
// in which they take their places as sinks of pre-encoded media.
TEST_F(MrlStreamMediaTest, EncodedDataRegistriesTakeTheSendStreams) {
  StartServer();
  StreamRecorder& recorder = *NewRecorder();
  StreamSetup setup;
  setup.encoded_data = true;
  rtc::scoped_refptr<MrlStream> stream = MakeStream(setup, &recorder, "cam-e");
  StreamSetup remote_setup;
  remote_setup.local = false;
  remote_setup.encoded_data = true;
  rtc::scoped_refptr<MrlStream> remote = MakeStream(remote_setup, NewRecorder(), "them-e");
  rtc::scoped_refptr<MrlAudioObserverRegistry> audio;
  Run([&] {
    audio = stream->local_audio_hooks();
    EXPECT_TRUE(stream->local_video_hooks());
    EXPECT_FALSE(remote->local_video_hooks());
    EXPECT_FALSE(remote->local_audio_hooks());
    stream->Publish();
  });
  ASSERT_TRUE(audio);
  EXPECT_TRUE(audio->Sinks().empty());
  std::string offer;
  ASSERT_TRUE(WaitOffer(stream.get(), &recorder, &offer));
  const std::string answer = ServerAnswer(offer);
  const uint32_t number = stream->sdp_session();
  Run([&] { stream->OnSetAnswer(answer, number); });
  ASSERT_TRUE(Wait([&] { return stream->state() == S::kConnected && audio->Sinks().size() == 1; }));
  Run([&] {
    stream->Destroy();
    EXPECT_FALSE(stream->local_audio_hooks());
  });
  // The closed connection's send stream has left the registry.
  EXPECT_TRUE(audio->Sinks().empty());
}

}  // namespace
}  // namespace zelk
