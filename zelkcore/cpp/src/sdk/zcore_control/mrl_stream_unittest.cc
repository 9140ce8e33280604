// The stream's state machine, pending marks and observer calls, driven by
// real negotiations with a media server of our own platform; the peer's
// signals that a test cannot provoke on demand are raised on the stream's
// own peer.
#include "sdk/zcore_control/mrl_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/video/i420_buffer.h"
#include "rtc_base/time_utils.h"
#include "sdk/zcore_control/test/stream_test_base.h"

namespace zelk {
namespace {

using test::StreamRecorder;
using test::StreamSetup;
using S = MrlStreamState;

// Where a row starts.
enum class At { kStop, kStart, kHasOffer, kHasAnswer, kConnected, kDisconnect, kRestart };

// What a trigger may touch. The pointers are borrowed: the row's own reference keeps the stream
// alive, and the peer must not be used once the stream has been destroyed. Rows that make no real
// offer keep an empty answer and the number 0.
struct Context {
  MrlStream* stream;
  MrlWebRTCPeer* peer;
  StreamRecorder* recorder;
  std::string answer;          // of the offer the stream made, when it made one
  uint32_t offer_session = 0;  // the number of that offer
};

// Expected values are compared in the same engine task as the trigger. `pending` is the whole
// mask, so an extra mark fails the row, and `calls` is the exact list in order, without the calls
// made during preparation.
struct StateRow {
  const char* name;
  bool local;
  At at;
  std::function<void(Context&)> trigger;
  S state;
  uint32_t pending;
  std::vector<std::string> calls;
};

// Cuts from the data section to the end of the text, so it relies on that section being the last
// one; media sections after it would be lost too. A text without such a section comes back
// unchanged.
std::string WithoutDataChannel(std::string sdp) {
  size_t m = sdp.find("m=application");
  if (m != std::string::npos) sdp.erase(m);
  return sdp;
}

void Raise(MrlWebRTCPeer* peer, ConnectionState state) {
  peer->SignalConnectionChanged(state, "127.0.0.1");
}

// The message is the same for every code, so rows that raise different errors differ in the code
// alone and show that the stream decides by it.
void RaiseError(MrlWebRTCPeer* peer, int code) {
  MrlError error;
  error.code = code;
  error.message = "set remote description failed";
  peer->SignalPeerError(error);
}

class MrlStreamStateTest : public test::StreamTestBase {
 protected:
  // Brings a new stream to `at`. The steps a real negotiation leaves
  // behind at once (Start, HasAnswer, Restart) are the caller's to run in
  // the same engine task as the trigger; `finish` is that part.
  rtc::scoped_refptr<MrlStream> Prepare(bool local, At at, StreamRecorder* recorder,
                                        Context* ctx, std::function<void()>* finish) {
    StreamSetup setup;
    setup.local = local;
    rtc::scoped_refptr<MrlStream> stream = MakeStream(setup, recorder);
    ctx->stream = stream.get();
    ctx->recorder = recorder;
    // The peer is fetched in an engine task, like the other calls on the stream that the
    // preparation makes.
    Run([&] { ctx->peer = stream->webrtc_peer().get(); });
    // Captures a counted reference, so a `finish` that holds this lambda also keeps the stream
    // alive.
    auto start = [stream, local] {
      if (local) {
        stream->Publish();
      } else {
        stream->Subscribe();
      }
    };
    *finish = [] {};
    if (at == At::kStop) return stream;
    // Publishing is left to the caller because a real offer could otherwise arrive before the
    // trigger, and the row would start from kHasOffer.
    if (at == At::kStart) {
      *finish = start;
      return stream;
    }
    Run(start);
    std::string offer;
    EXPECT_TRUE(WaitOffer(stream.get(), recorder, &offer));
    // Number and answer are stored together as a pair: a row that wants a mismatch changes the
    // number itself, for example to offer_session + 1.
    ctx->offer_session = stream->sdp_session();
    ctx->answer = ServerAnswer(offer);
    if (at == At::kHasOffer) return stream;
    // The offer has already been made and answered here, so ctx still holds the answer and number
    // from before the restart. That is just what the row with the outdated answer needs.
    if (at == At::kRestart) {
      *finish = [stream] { stream->ReStartStream(); };
      return stream;
    }
    // The lambda takes its own copy of the answer and number, so it does not depend on ctx staying
    // unchanged until the caller runs it.
    Context copy = *ctx;
    auto apply = [copy] { copy.stream->OnSetAnswer(copy.answer, copy.offer_session); };
    if (at == At::kHasAnswer) {
      *finish = apply;
      return stream;
    }
    Run(apply);
    EXPECT_TRUE(Wait([&] { return stream->state() == S::kConnected; }));
    // The connection is a real one and only its failure is raised by hand. The resulting
    // "Conn:Failed" belongs to the preparation and is cleared by the caller before the trigger.
    if (at == At::kDisconnect) {
      MrlWebRTCPeer* peer = ctx->peer;
      *finish = [peer] { Raise(peer, ConnectionState::kFailed); };
    }
    return stream;
  }
};

TEST_F(MrlStreamStateTest, StateTriggerTable) {
  StartServer();
  const std::vector<StateRow> rows = {
      {"publish from Stop", true, At::kStop, [](Context& c) { c.stream->Publish(); }, S::kStart, 0,
       {}},
      {"offer on a stopped stream", true, At::kStop,
       [](Context& c) { c.peer->SignalSdpCreated("v=0\r\n"); }, S::kStop, 0, {}},
      {"second publish starts nothing", true, At::kStart,
       [](Context& c) {
         // The state is kStart before and after, so it cannot show whether a second negotiation
         // began. The unchanged number does.
         uint32_t before = c.stream->sdp_session();
         c.stream->Publish();
         EXPECT_EQ(before, c.stream->sdp_session());
       },
       S::kStart, 0, {}},
      {"offer created", true, At::kStart, [](Context& c) { c.peer->SignalSdpCreated("v=0\r\n"); },
       S::kHasOffer, kPendingOffer, {"Start"}},
      {"answer of this negotiation", true, At::kHasOffer,
       [](Context& c) { c.stream->OnSetAnswer(c.answer, c.offer_session); }, S::kHasAnswer,
       kPendingOffer | kPendingAnswer, {}},
      {"answer of another number", true, At::kHasOffer,
       [](Context& c) { c.stream->OnSetAnswer(c.answer, c.offer_session + 1); }, S::kHasOffer,
       kPendingOffer, {}},
      {"answer without the channel restarts without it", true, At::kHasOffer,
       [](Context& c) {
         // The number fits the offer, so the missing data section alone causes the restart. The
         // channel is taken out of the config, so the next offer goes without it, and the new
         // number makes answers to the old offer stale.
         c.stream->OnSetAnswer(WithoutDataChannel(c.answer), c.offer_session);
         EXPECT_FALSE(c.stream->config()->data_channel);
         EXPECT_NE(c.offer_session, c.stream->sdp_session());
       },
       S::kRestart, 0, {}},
      {"peer connected", true, At::kHasAnswer,
       [](Context& c) { Raise(c.peer, ConnectionState::kConnected); }, S::kConnected,
       kPendingOffer | kPendingAnswer, {"Conn:Connected"}},
      {"remote description failed (769) is a failed connection", true, At::kHasAnswer,
       [](Context& c) { RaiseError(c.peer, MrlWebRTCPeer::kErrorPeer); }, S::kDisconnect,
       kPendingOffer | kPendingAnswer, {"Conn:Failed"}},
      {"other peer errors change nothing", true, At::kHasAnswer,
       [](Context& c) { RaiseError(c.peer, MrlWebRTCPeer::kErrorNoStream); }, S::kHasAnswer,
       kPendingOffer | kPendingAnswer, {}},
      {"peer disconnected", true, At::kConnected,
       [](Context& c) { Raise(c.peer, ConnectionState::kDisconnected); }, S::kDisconnect,
       kPendingOffer | kPendingAnswer, {"Conn:Disconnected"}},
      {"peer failed", true, At::kConnected,
       [](Context& c) { Raise(c.peer, ConnectionState::kFailed); }, S::kDisconnect,
       kPendingOffer | kPendingAnswer, {"Conn:Failed"}},
      {"peer connecting is ignored", true, At::kConnected,
       [](Context& c) { Raise(c.peer, ConnectionState::kConnecting); }, S::kConnected,
       kPendingOffer | kPendingAnswer, {}},
      {"peer closed is ignored", true, At::kConnected,
       [](Context& c) { Raise(c.peer, ConnectionState::kClosed); }, S::kConnected,
       kPendingOffer | kPendingAnswer, {}},
      {"connected again", true, At::kDisconnect,
       [](Context& c) { Raise(c.peer, ConnectionState::kConnected); }, S::kConnected,
       kPendingOffer | kPendingAnswer, {"Conn:Connected"}},
      {"a failed connection is told once", true, At::kDisconnect,
       [](Context& c) { RaiseError(c.peer, MrlWebRTCPeer::kErrorPeer); }, S::kDisconnect,
       kPendingOffer | kPendingAnswer, {}},
      {"peer error on a stopped stream", true, At::kStop,
       [](Context& c) { RaiseError(c.peer, MrlWebRTCPeer::kErrorPeer); }, S::kStop, 0, {}},
      {"restart", true, At::kHasOffer,
       [](Context& c) {
         // A restart drops the kPendingOffer mark as well as the number: the row expects a mask of
         // 0 until the next offer is created.
         c.stream->ReStartStream();
         EXPECT_NE(c.offer_session, c.stream->sdp_session());
       },
       S::kRestart, 0, {}},
      {"restart of a stopped stream", true, At::kStop, [](Context& c) { c.stream->ReStartStream(); },
       S::kStop, 0, {}},
      {"answer of the negotiation before a restart", true, At::kRestart,
       [](Context& c) { c.stream->OnSetAnswer(c.answer, c.offer_session); }, S::kRestart, 0, {}},
      {"unpublish", true, At::kConnected, [](Context& c) { c.stream->UnPublish(); }, S::kStop, 0,
       {"Stop:local"}},
      {"answer after unpublish", true, At::kHasOffer,
       [](Context& c) {
         // The answer carries the right number, so it is the stopped state that refuses it. The
         // only call is the one from unpublishing.
         c.stream->UnPublish();
         c.stream->OnSetAnswer(c.answer, c.offer_session);
       },
       S::kStop, 0, {"Stop:local"}},
      {"unpublish of a stopped stream", true, At::kStop, [](Context& c) { c.stream->UnPublish(); },
       S::kStop, 0, {}},
      {"unsubscribe of a local stream", true, At::kHasOffer,
       [](Context& c) { c.stream->UnSubscribe(); }, S::kHasOffer, kPendingOffer, {}},
      {"close", true, At::kConnected, [](Context& c) { c.stream->Close(); }, S::kStop, 0, {}},
      {"destroy", true, At::kConnected,
       [](Context& c) {
         // Destroying ends in kStop like unpublishing, but the observer gets no "Stop:local". The
         // stream lets go of its peer here, so c.peer must not be used afterwards.
         c.stream->Destroy();
         EXPECT_TRUE(c.stream->destroyed());
         EXPECT_FALSE(c.stream->webrtc_peer());
       },
       S::kStop, 0, {}},
      {"subscribe from Stop", false, At::kStop, [](Context& c) { c.stream->Subscribe(); },
       S::kStart, 0, {}},
      {"publish of a remote stream", false, At::kStop, [](Context& c) { c.stream->Publish(); },
       S::kStop, 0, {}},
      {"remote offer created", false, At::kStart,
       [](Context& c) { c.peer->SignalSdpCreated("v=0\r\n"); }, S::kHasOffer, kPendingOffer,
       {"Start:remote"}},
      {"remote answer", false, At::kHasOffer,
       [](Context& c) { c.stream->OnSetAnswer(c.answer, c.offer_session); }, S::kHasAnswer,
       kPendingOffer | kPendingAnswer, {}},
      {"remote description failed", false, At::kHasAnswer,
       [](Context& c) { RaiseError(c.peer, MrlWebRTCPeer::kErrorPeer); }, S::kDisconnect,
       kPendingOffer | kPendingAnswer, {"Conn:Failed"}},
      {"unsubscribe", false, At::kConnected, [](Context& c) { c.stream->UnSubscribe(); },
       S::kStop, 0, {"Stop:remote"}},
  };
  for (const StateRow& row : rows) {
    SCOPED_TRACE(row.name);
    StreamRecorder& recorder = *NewRecorder();
    Context ctx;
    std::function<void()> finish;
    rtc::scoped_refptr<MrlStream> stream = Prepare(row.local, row.at, &recorder, &ctx, &finish);
    // Preparation, trigger and checks share one engine task. Events that the real peer posts to
    // the engine cannot run in between and move the state before it is compared.
    Run([&] {
      finish();
      // Drops the calls of the way here. A row that starts at kConnected, for instance, has
      // already recorded "Start" and "Conn:Connected".
      recorder.Clear();
      row.trigger(ctx);
      EXPECT_EQ(row.state, stream->state());
      EXPECT_EQ(row.pending, stream->pending());
      EXPECT_EQ(row.calls, recorder.calls);
      // Comes after the checks because it resets state and marks itself, and within the task so
      // that the row's stream does nothing more while the next row runs.
      stream->Destroy();
    });
  }
}

// The client's enables and profile changes by the negotiation's marks:
// at once after the answer, with the answer after the offer, carried by
// the offer before it.
struct EnableRow {
  const char* name;
  bool local;
  At at;
  std::function<void(MrlStream*)> change;
  // Calls made during the change itself, before any answer is applied. The letters name what the
  // report carries: A for audio, V for video, P for profile.
  std::vector<std::string> at_once;
  // The mask right after the change, also before the answer.
  uint32_t pending;
  std::vector<std::string> with_answer;  // when the row's answer is applied afterwards
};

TEST_F(MrlStreamStateTest, EnablesByPendingMarks) {
  StartServer();
  const std::vector<EnableRow> rows = {
      {"audio before the offer", true, At::kStart, [](MrlStream* s) { s->EnableAudio(false); },
       {}, 0, {}},
      {"video while the offer waits", true, At::kHasOffer,
       [](MrlStream* s) { s->EnableVideo(false); }, {}, kPendingOffer | kPendingVideo,
       {"Control:V"}},
      {"audio and video while the offer waits: one report", true, At::kHasOffer,
       [](MrlStream* s) {
         // Two changes leave two marks, but the answer turns them into a single "Control:AV" and
         // not into one report for each.
         s->EnableAudio(false);
         s->EnableVideo(false);
       },
       {}, kPendingOffer | kPendingAudio | kPendingVideo, {"Control:AV"}},
      {"audio after the answer", true, At::kHasAnswer, [](MrlStream* s) { s->EnableAudio(false); },
       {"Control:A"}, kPendingOffer | kPendingAnswer, {}},
      {"the same value twice is one change", true, At::kHasAnswer,
       [](MrlStream* s) {
         // The second call finds the value already set, so it neither reports nor counts: one
         // "Control:A" and a counter of 1.
         s->EnableAudio(false);
         s->EnableAudio(false);
         EXPECT_EQ(1, s->audio_seq());
       },
       {"Control:A"}, kPendingOffer | kPendingAnswer, {}},
      {"an unchanged value reports nothing", true, At::kHasAnswer,
       [](MrlStream* s) { s->EnableVideo(true); }, {}, kPendingOffer | kPendingAnswer, {}},
      {"video while the server holds video off", true, At::kHasAnswer,
       [](MrlStream* s) { s->EnableVideo(false); }, {}, kPendingOffer | kPendingAnswer | 0x80, {}},
      {"remote profile while the offer waits", false, At::kHasOffer,
       [](MrlStream* s) { s->ToggleVideoStream(0, true); }, {}, kPendingOffer | kPendingProfile,
       {"Control:P"}},
      {"small profile of a one-layer stream is refused", false, At::kHasAnswer,
       [](MrlStream* s) {
         // Without the force flag the small profile is turned down on the spot: the profile stays
         // 1, no mark is left and nothing is reported.
         s->ToggleVideoStream(0, false);
         EXPECT_EQ(1, s->GetVideoProfile());
       },
       {}, kPendingOffer | kPendingAnswer, {}},
      {"forced small profile after the answer", false, At::kHasAnswer,
       [](MrlStream* s) { s->ToggleVideoStream(0, true); }, {"Control:P"},
       kPendingOffer | kPendingAnswer, {}},
      {"remote audio after the answer", false, At::kHasAnswer,
       [](MrlStream* s) { s->EnableAudio(false); }, {"Control:A"},
       kPendingOffer | kPendingAnswer, {}},
  };
  for (const EnableRow& row : rows) {
    SCOPED_TRACE(row.name);
    StreamRecorder& recorder = *NewRecorder();
    Context ctx;
    std::function<void()> finish;
    rtc::scoped_refptr<MrlStream> stream = Prepare(row.local, row.at, &recorder, &ctx, &finish);
    Run([&] {
      finish();
      // The row is picked by its name, so a new name has to keep the words "server holds"; without
      // them the signal is not raised and the row tests the plain case.
      if (std::string(row.name).find("server holds") != std::string::npos) {
        // Raised before the recorder is cleared, so a call it causes is not taken for one of the
        // change. With video held off, the row expects the client's change to make no call and the
        // mask to contain 0x80.
        ctx.peer->SignalVideoSwitch(false, 1);
      }
      recorder.Clear();
      row.change(stream.get());
      EXPECT_EQ(row.at_once, recorder.calls);
      EXPECT_EQ(row.pending, stream->pending());
      // Cleared a second time, so that what follows holds only the calls made by the answer.
      recorder.Clear();
      // Only rows with a waiting offer go on to apply the answer; with_answer is not compared for
      // the others.
      if (row.at == At::kHasOffer) {
        stream->OnSetAnswer(ctx.answer, ctx.offer_session);
        EXPECT_EQ(row.with_answer, recorder.calls);
        // The answer uses up the waiting marks: a mask of kPendingOffer | kPendingVideo becomes
        // kPendingOffer | kPendingAnswer, with the video mark gone once its change has been
        // reported.
        EXPECT_EQ(kPendingOffer | kPendingAnswer, stream->pending());
        if (!recorder.controls.empty()) {
          // A report carries the current value and counter of audio, video and profile alike.
          // After "Control:V" the audio and profile fields must match the stream too, though
          // neither was changed.
          const test::ControlCall& c = recorder.controls.back();
          EXPECT_EQ(stream->GetAudioEnable(), c.audio_enable);
          EXPECT_EQ(stream->GetVideoEnable(), c.video_enable);
          EXPECT_EQ(stream->GetVideoProfile(), c.profile);
          EXPECT_EQ(stream->audio_seq(), c.audio_seq);
          EXPECT_EQ(stream->video_seq(), c.video_seq);
          EXPECT_EQ(stream->profile_seq(), c.profile_seq);
        }
      }
      stream->Destroy();
    });
  }
}

// A refused "controlStream" reverts only the change it carried: a later
// change makes it stale.
struct FallbackRow {
  const char* name;
  bool local;
  std::function<void(MrlStream*)> changes;
  // Which parts the refused report carried; the counters of the other parts are passed as 0.
  bool audio, video, profile;
  // The counters the refused report was sent with. A part reverts only if its counter still equals
  // the stream's; a lower one means that the client has changed the value again since.
  int audio_seq, video_seq, profile_seq;
  bool result;
  // The values expected after the refusal, whether reverted or left alone.
  bool audio_enable, video_enable;
  int video_profile;
};

TEST_F(MrlStreamStateTest, FallbackControlTable) {
  StartServer();
  // Ends with video on and the counter at 4. A refusal with 3 is stale, so video stays on. A
  // refusal with 4 hits the last change, from off to on, so video goes back to off.
  auto video_off_on_off_on = [](MrlStream* s) {
    s->EnableVideo(false);
    s->EnableVideo(true);
    s->EnableVideo(false);
    s->EnableVideo(true);  // counter 4
  };
  const std::vector<FallbackRow> rows = {
      {"stale video refusal", true, video_off_on_off_on, false, true, false, 0, 3, 0, true, true,
       true, 1},
      {"current video refusal", true, video_off_on_off_on, false, true, false, 0, 4, 0, true, true,
       false, 1},
      {"current audio refusal", true, [](MrlStream* s) { s->EnableAudio(false); }, true, false,
       false, 1, 0, 0, true, true, true, 1},
      {"audio and video, only audio current", true,
       [](MrlStream* s) {
         // Audio is at counter 1 and video at 2. The refusal carries 1 for both, so audio reverts
         // to on while video keeps the client's last choice. Reverting video as well would turn it
         // off and fail the row.
         s->EnableAudio(false);
         s->EnableVideo(false);
         s->EnableVideo(true);
       },
       true, true, false, 1, 1, 0, true, true, true, 1},
      {"profile refusal", false, [](MrlStream* s) { s->ToggleVideoStream(0, true); }, false, false,
       true, 0, 0, 1, true, true, true, 1},
      {"stale profile refusal", false,
       [](MrlStream* s) {
         // The second toggle moves the counter past 1, so the refusal of the first is stale and
         // the profile stays 1. Undoing the last change would give 0.
         s->ToggleVideoStream(0, true);
         s->ToggleVideoStream(1, true);
       },
       false, false, true, 0, 0, 1, true, true, true, 1},
      {"stopped stream", true,
       [](MrlStream* s) {
         // On a stopped stream the refusal returns false and reverts nothing, so audio stays off
         // as the client left it.
         s->EnableAudio(false);
         s->UnPublish();
       },
       true, false, false, 0, 0, 0, false, false, true, 1},
  };
  for (const FallbackRow& row : rows) {
    SCOPED_TRACE(row.name);
    StreamRecorder& recorder = *NewRecorder();
    Context ctx;
    std::function<void()> finish;
    // All rows start after the answer, where a change is reported at once and a refusal of that
    // report can follow.
    rtc::scoped_refptr<MrlStream> stream =
        Prepare(row.local, At::kHasAnswer, &recorder, &ctx, &finish);
    Run([&] {
      finish();
      row.changes(stream.get());
      // The changes make control calls of their own. They are dropped here so that the empty list
      // below speaks for the fallback alone.
      recorder.Clear();
      EXPECT_EQ(row.result, stream->FallbackControl(row.audio, row.video, row.profile,
                                                    row.audio_seq, row.video_seq,
                                                    row.profile_seq));
      EXPECT_EQ(row.audio_enable, stream->GetAudioEnable());
      EXPECT_EQ(row.video_enable, stream->GetVideoEnable());
      EXPECT_EQ(row.video_profile, stream->GetVideoProfile());
      // The revert has to reach the track as well, not just the stored enable. The guards cover a
      // stopped stream, whose peer or track may be gone.
      if (row.local && stream->webrtc_peer() && stream->webrtc_peer()->HasVideoTrack()) {
        EXPECT_EQ(row.video_enable, stream->webrtc_peer()->GetVideoTrack()->enabled());
      }
      // Reverting is not a change the server has to hear of.
      EXPECT_TRUE(recorder.calls.empty());
      stream->Destroy();
    });
  }
}

// A real publish to our server: the offer the client sends carries the
// stream's record, the connection comes up with the server's address.
TEST_F(MrlStreamStateTest, PublishReachesConnectedWithItsRecord) {
  StartServer();
  StreamRecorder& recorder = *NewRecorder();
  StreamSetup setup;
  // Audio starts off and video on, so a record or track that mixes up the two enables shows.
  setup.audio_enable = false;
  rtc::scoped_refptr<MrlStream> stream = MakeStream(setup, &recorder, "cam-1");
  Run([&] { stream->Publish(); });
  std::string offer;
  ASSERT_TRUE(WaitOffer(stream.get(), &recorder, &offer));
  Run([&] {
    EXPECT_TRUE(stream->previewing());
    const MrlStreamInfo& info = recorder.infos.back();
    EXPECT_TRUE(info.is_local);
    EXPECT_EQ("me", info.user_id);
    EXPECT_EQ("cam-1", info.stream_id);
    EXPECT_FALSE(info.audio_enable);
    EXPECT_TRUE(info.video_enable);
    EXPECT_EQ("VP8", info.video_codec);
    EXPECT_EQ("opus", info.audio_codec);
    EXPECT_EQ(640, info.width);
    EXPECT_EQ(360, info.height);
    // The local tracks follow the enables.
    ASSERT_TRUE(stream->webrtc_peer()->HasAudioTrack());
    EXPECT_FALSE(stream->webrtc_peer()->GetAudioTrack()->enabled());
    EXPECT_TRUE(stream->webrtc_peer()->GetVideoTrack()->enabled());
    // The peer connection is named after the stream and the negotiation.
    EXPECT_EQ(stream->connection_id() + std::to_string(stream->sdp_session()),
              stream->webrtc_peer()->connection_id());
  });
  // The audio section is expected although audio is off: a disabled track is still negotiated, so
  // it can be enabled later without a new offer.
  EXPECT_NE(std::string::npos, offer.find("m=audio"));
  EXPECT_NE(std::string::npos, offer.find("m=video"));
  EXPECT_NE(std::string::npos, offer.find("webrtc-datachannel"));
  const std::string answer = ServerAnswer(offer);
  const uint32_t session = recorder.sessions.back();
  Run([&] { stream->OnSetAnswer(answer, session); });
  ASSERT_TRUE(Wait([&] { return recorder.Has("Conn:Connected"); }));
  Run([&] {
    EXPECT_EQ(S::kConnected, stream->state());
    EXPECT_EQ("127.0.0.1", recorder.addresses.back().substr(0, 9));
    EXPECT_EQ(recorder.addresses.back(), stream->media_server_ip());
    // Unpublishing reports both actions.
    stream->UnPublish();
    // Stopping clears the address, so nothing can go on using the server of the ended connection.
    EXPECT_TRUE(stream->media_server_ip().empty());
  });
  // The count of 1 holds for the whole test, so a second action for the same unpublish fails it
  // too.
  ASSERT_EQ(1u, capture_.Named("unpublish").size());
  EXPECT_EQ("cam-1", capture_.Named("unpublish")[0]["options"]["stream"].asString());
  ASSERT_EQ(1u, capture_.Named("mediaChannelDisconnect").size());
  EXPECT_EQ(1, capture_.Named("mediaChannelDisconnect")[0]["options"]["flow"].asInt());
  ASSERT_EQ(1u, capture_.Named("setVideoProfile").size());
  EXPECT_EQ(640, capture_.Named("setVideoProfile")[0]["options"]["w"].asInt());
}

// A remote stream muted before it subscribes stays muted on every track it
// gets: the offer's record says so, and the track of each negotiation is
// disabled when it arrives.
TEST_F(MrlStreamStateTest, RememberedMuteHoldsAcrossNegotiations) {
  StreamRecorder& recorder = *NewRecorder();
  StreamSetup setup;
  setup.local = false;
  rtc::scoped_refptr<MrlStream> stream = MakeStream(setup, &recorder, "them-cam");
  // Both mutes come before the first offer, so there is no report to send and the values have to
  // travel in the offer's record.
  Run([&] {
    stream->EnableAudio(false);
    stream->EnableVideo(false);
    stream->Subscribe();
  });
  // The recorder is not cleared between the rounds. The counts below therefore cover both
  // connections, and the 1 in the second round shows that availability was not told again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string offer;
    ASSERT_TRUE(WaitOffer(stream.get(), &recorder, &offer));
    Run([&] {
      EXPECT_FALSE(recorder.infos.back().audio_enable);
      EXPECT_FALSE(recorder.infos.back().video_enable);
    });
    std::string session_id;
    const std::string answer = FixtureAnswer(offer, &session_id);
    const uint32_t number = recorder.sessions.back();
    Run([&] { stream->OnSetAnswer(answer, number); });
    // The remote tracks need not be there at the moment the state changes, so they are waited for
    // too; the checks below use them without testing for null.
    ASSERT_TRUE(Wait([&] {
      MrlWebRTCPeer* peer = stream->webrtc_peer().get();
      return stream->state() == S::kConnected && peer->HasAudioTrack() && peer->HasVideoTrack();
    }));
    Run([&] {
      EXPECT_FALSE(stream->webrtc_peer()->GetAudioTrack()->enabled());
      EXPECT_FALSE(stream->webrtc_peer()->GetVideoTrack()->enabled());
      // Availability is the publisher's, told once after the first connection.
      EXPECT_EQ(1, recorder.Count("Audio:1"));
      EXPECT_EQ(1, recorder.Count("Video:1"));
      // Restarted only after the first round's checks and in their task, so they look at the old
      // tracks. The second round then starts by waiting for the new offer.
      if (round == 0) stream->ReStartStream();
    });
  }
}

// First frames: durations from the last start, on the fake clock; a local
// stream's first decoded frame is only logged.
TEST_F(MrlStreamStateTest, FirstFramesCountFromTheStart) {
  StreamRecorder& remote_calls = *NewRecorder();
  StreamRecorder& local_calls = *NewRecorder();
  StreamRecorder& screen_calls = *NewRecorder();
  StreamSetup remote;
  remote.local = false;
  rtc::scoped_refptr<MrlStream> stream = MakeStream(remote, &remote_calls, "them-cam");
  rtc::scoped_refptr<MrlStream> local = MakeStream(StreamSetup(), &local_calls, "my-cam");
  // The setup is reused with another type. The stream made before keeps type 0, as its first frame
  // shows below.
  remote.stream_type = 1;
  rtc::scoped_refptr<MrlStream> screen = MakeStream(remote, &screen_calls, "them-screen");
  Run([&] {
    stream->Subscribe();
    screen->Subscribe();
    local->Publish();
  });
  // The fake clock moves only between the start and the frames, so the durations are exact: 1234
  // for a frame stamped with the present time.
  clock_.AdvanceTime(1234);
  Run([&] {
    webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                    .set_video_frame_buffer(webrtc::I420Buffer::Create(320, 180))
                                    .build();
    const int64_t now = rtc::TimeMillis();
    stream->webrtc_peer()->SignalFirstVideoFrame("c", now, frame);
    screen->webrtc_peer()->SignalFirstVideoFrame("c", now, frame);
    // Stamped 34 earlier than the video frame, which gives 1234 - 34 = 1200. The duration is thus
    // taken from the frame's own time and not from when the signal is handled.
    stream->webrtc_peer()->SignalFirstAudioFrame("c", now - 34);
    local->webrtc_peer()->SignalFirstVideoFrame("c", now, frame);
    local->webrtc_peer()->SignalSendFirstLocalVideoFrame(true);
    local->webrtc_peer()->SignalSendFirstLocalAudioFrame();
    // The stream's type goes with its first frame: the shared screen is 1.
    EXPECT_TRUE(remote_calls.Has("FirstVideo:them:0:320x180:1234"));
    EXPECT_TRUE(screen_calls.Has("FirstVideo:them:1:320x180:1234"));
    EXPECT_TRUE(remote_calls.Has("FirstAudio:them"));
    // Only the last two calls are compared, because the local stream may already have told of its
    // offer by now.
    EXPECT_EQ((std::vector<std::string>{"SentFirstVideo:0:1", "SentFirstAudio"}),
              std::vector<std::string>(local_calls.calls.end() - 2, local_calls.calls.end()));
    EXPECT_FALSE(local_calls.Has("FirstVideo:me:0:320x180:1234"));
  });
  // One for the camera and one for the shared screen. The local stream's decoded frame adds none.
  ASSERT_EQ(2u, capture_.Named("firstVideoShow").size());
  EXPECT_EQ(1234, capture_.Named("firstVideoShow")[0]["options"]["duration"].asInt());
  EXPECT_EQ("them", capture_.Named("firstVideoShow")[0]["options"]["remote_id"].asString());
  ASSERT_EQ(1u, capture_.Named("firstAudioPlay").size());
  EXPECT_EQ(1200, capture_.Named("firstAudioPlay")[0]["options"]["duration"].asInt());
}

// Muted, the stream tells nothing: first frames, connection, stop.
TEST_F(MrlStreamStateTest, MutedNotificationsReachNobody) {
  StartServer();
  StreamRecorder& recorder = *NewRecorder();
  rtc::scoped_refptr<MrlStream> stream = MakeStream(StreamSetup(), &recorder);
  Run([&] {
    // Set before publishing, so the call for the offer is silenced as well.
    stream->MuteNotifications();
    stream->Publish();
  });
  // The state is polled because a muted stream does not tell the recorder of its offer.
  ASSERT_TRUE(Wait([&] { return stream->state() == S::kHasOffer; }));
  Run([&] {
    MrlWebRTCPeer* peer = stream->webrtc_peer().get();
    webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                    .set_video_frame_buffer(webrtc::I420Buffer::Create(16, 16))
                                    .build();
    peer->SignalFirstVideoFrame("c", rtc::TimeMillis(), frame);
    peer->SignalSendFirstLocalAudioFrame();
    Raise(peer, ConnectionState::kConnected);
    peer->SignalVideoSwitch(false, 1);
    stream->EnableAudio(false);
    stream->UnPublish();
    // The list has not been cleared since the stream was made, so this covers the offer, the
    // frames, the connection, the video switch, the mute and the stop together.
    EXPECT_TRUE(recorder.calls.empty());
    // Muting silences the calls only; the state machine still runs through to kStop.
    EXPECT_EQ(S::kStop, stream->state());
  });
}

// The client answers the stream's calls from within them, as it does: it
// restarts a failed stream and sends the offer's answer at once.
TEST_F(MrlStreamStateTest, ObserverCallsBackIntoTheStream) {
  StartServer();
  StreamRecorder& recorder = *NewRecorder();
  rtc::scoped_refptr<MrlStream> stream = MakeStream(StreamSetup(), &recorder);
  int restarts = 0;
  // The handler captures the stream and the counter by reference, so it has to be taken off the
  // recorder before the test body ends.
  recorder.on_call = [&](const std::string& call) {
    EXPECT_FALSE(stream->IsStopped());
    // The counter moves only on "Conn:Failed", since the left side is tested first. Only the first
    // failure restarts, so a repeated one cannot send the stream into a loop.
    if (call == "Conn:Failed" && restarts++ == 0) stream->ReStartStream();
  };
  Run([&] { stream->Publish(); });
  std::string offer;
  ASSERT_TRUE(WaitOffer(stream.get(), &recorder, &offer));
  const std::string answer = ServerAnswer(offer);
  Run([&] {
    stream->OnSetAnswer(answer, recorder.sessions.back());
    // The error raises "Conn:Failed", and the handler restarts the stream before this call
    // returns. The state must then be kRestart: the stream must not write kDisconnect over what
    // its observer has just done.
    RaiseError(stream->webrtc_peer().get(), MrlWebRTCPeer::kErrorPeer);
    EXPECT_EQ(S::kRestart, stream->state());
  });
  // The same variable now takes the offer of the restarted negotiation, which needs an answer of
  // its own with the newest number.
  ASSERT_TRUE(WaitOffer(stream.get(), &recorder, &offer));
  const std::string second = ServerAnswer(offer);
  Run([&] { stream->OnSetAnswer(second, recorder.sessions.back()); });
  ASSERT_TRUE(Wait([&] { return stream->state() == S::kConnected; }));
  Run([&] {
    EXPECT_EQ(1, restarts);
    EXPECT_EQ(2u, recorder.offers.size());
    // The stream may still make calls while it is torn down, and by then the captured locals would
    // be gone.
    recorder.on_call = nullptr;
  });
}

}  // namespace
}  // namespace zelk
