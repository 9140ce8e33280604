// A stream's status reports and route probes: polled only while
// connected, a bad path probed again at once, probes stopped with the
// connection; the platform's statistics texts become actions.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "net/mtr/mtr_client_manager.h"
#include "net/mtr/net_probe_unix2.h"
#include "sdk/zcore_control/mrl_report_status.h"
#include "sdk/zcore_control/mrl_stream.h"
#include "sdk/zcore_control/test/stream_test_base.h"
#include "system_wrappers/include/field_trial.h"

namespace zelk {
namespace {

using test::StreamRecorder;
using test::StreamSetup;
using S = MrlStreamState;

// A trace that only counts its runs; the test finishes each one.
class CountingProbe : public NetProbe {
 public:
  // Keeps its own copy of the observer pointer so that Finish() can report a result from the test.
  // The probe does not own it, so the observer has to outlive the last Finish().
  explicit CountingProbe(NetProbeObserver* observer) : NetProbe(observer), observer_(observer) {}
  int Init() override { return 0; }
  void RunProbe(const std::string& target, int, int, const std::string&) override {
    // The run may be recorded on another thread than the one where the test polls the list, so
    // both sides take the lock.
    std::lock_guard<std::mutex> lock(mu_);
    targets_.push_back(target);
  }
  void Stop() override {}
  void Join() override {}
  // Needs at least one earlier run, as back() of an empty list is undefined. targets() hands out a
  // copy and has released the lock before the observer is called, so a callback that starts the
  // next run at once can enter RunProbe() without a deadlock.
  void Finish() { observer_->OnNetProbeResult(targets().back(), "{}"); }
  std::vector<std::string> targets() {
    std::lock_guard<std::mutex> lock(mu_);
    return targets_;
  }

 private:
  NetProbeObserver* const observer_;
  std::mutex mu_;
  std::vector<std::string> targets_;
};

class NoReports : public NetProbeObserver {
 public:
  void OnNetProbeResult(const std::string&, const std::string&) override {}
};

class MrlStreamReportsTest : public test::StreamTestBase {
 protected:
  // The field trial comes first, so that it is in force before the objects that may read it exist.
  // WebRTC keeps the pointer and not a copy, which is why a string literal is passed.
  void SetUp() override {
    webrtc::field_trial::InitFieldTrialsFromString("Zelk-MtrAndroid/Enabled/");
    test::StreamTestBase::SetUp();
    task_queues_ = webrtc::CreateDefaultTaskQueueFactory();
    reports_ = std::make_unique<MrlReportStatusManager>(task_queues_.get(), [] { return 0; });
    mtr_ = rtc::scoped_refptr<MtrClientManager>(new rtc::RefCountedObject<MtrClientManager>(
        &no_reports_, [this](NetProbeObserver* observer) {
          // Each probe gets two owners: the manager through the returned reference and probes_
          // through the stored one. A pointer from probe() thus stays valid after the manager lets
          // go of its own, until the test clears the list.
          rtc::scoped_refptr<CountingProbe> probe(new rtc::RefCountedObject<CountingProbe>(observer));
          std::lock_guard<std::mutex> lock(mu_);
          probes_.push_back(probe);
          return rtc::scoped_refptr<NetProbe>(probe.get());
        }));
  }
  // The streams hold reports_ as a raw pointer, so the base is torn down before the managers. The
  // empty trial string keeps the setting from leaking into the next test.
  void TearDown() override {
    test::StreamTestBase::TearDown();
    reports_.reset();
    mtr_ = nullptr;
    webrtc::field_trial::InitFieldTrialsFromString("");
  }

  CountingProbe* probe(size_t i) {
    std::lock_guard<std::mutex> lock(mu_);
    return i < probes_.size() ? probes_[i].get() : nullptr;
  }
  // Looks at the first probe only, and gives 0 while none has been made, so it can be polled
  // before the manager has asked for one.
  size_t Runs() {
    CountingProbe* p = probe(0);
    return p ? p->targets().size() : 0;
  }

  rtc::scoped_refptr<MrlStream> ConnectedStream(bool local, StreamRecorder* recorder) {
    StartServer();
    StreamSetup setup;
    setup.local = local;
    setup.reports = reports_.get();
    setup.mtr = mtr_;
    rtc::scoped_refptr<MrlStream> stream = MakeStream(setup, recorder, local ? "cam-p" : "them-p");
    Run([&] {
      stream->StartGetStatus(1000);
      if (local) {
        stream->Publish();
      } else {
        stream->Subscribe();
      }
    });
    std::string offer;
    EXPECT_TRUE(WaitOffer(stream.get(), recorder, &offer));
    const std::string answer = ServerAnswer(offer);
    // The answer has to carry the number of the offer it belongs to; the stream ignores an answer
    // with another number, and the wait below would then run out.
    const uint32_t number = stream->sdp_session();
    Run([&] { stream->OnSetAnswer(answer, number); });
    EXPECT_TRUE(Wait([&] { return stream->state() == S::kConnected; }));
    return stream;
  }

  std::unique_ptr<webrtc::TaskQueueFactory> task_queues_;
  std::unique_ptr<MrlReportStatusManager> reports_;
  NoReports no_reports_;
  rtc::scoped_refptr<MtrClientManager> mtr_;
  std::mutex mu_;
  std::vector<rtc::scoped_refptr<CountingProbe>> probes_;
};

// One snapshot and whether it starts a new run. Both limits are exclusive: an rtt of 100 and a
// loss of 20 pass, 150 and 21 do not. A local stream is judged by its upload loss, a remote one by
// its download loss.
struct PathRow {
  const char* name;
  bool local;
  int64_t rtt;
  double audio_up, video_up, audio_down, video_down;
  bool probed_again;
};

TEST_F(MrlStreamReportsTest, ReportsFollowTheConnectionAndBadPathsAreProbedAgain) {
  const std::vector<PathRow> rows = {
      {"rtt above 100", true, 150, 0, 0, 0, 0, true},
      {"rtt of 100", true, 100, 0, 0, 0, 0, false},
      {"video sent with loss", true, 20, 0, 25, 0, 0, true},
      {"audio sent with loss", true, 20, 21, 0, 0, 0, true},
      {"loss on the receive side of a local stream", true, 20, 0, 0, 50, 50, false},
      {"loss of 20 is not bad", true, 20, 20, 20, 0, 0, false},
      {"remote: received with loss", false, 20, 0, 0, 0, 30, true},
      {"remote: loss on the send side", false, 20, 40, 40, 0, 0, false},
  };
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "remote");
    StreamRecorder& recorder = *NewRecorder();
    rtc::scoped_refptr<MrlStream> stream = ConnectedStream(local, &recorder);
    // Copied now because the id is still needed after Destroy(), to see that the entry is gone.
    const std::string report_id = stream->stats_report_id();
    // Polled while connected; the probe of the server's address started.
    ASSERT_TRUE(reports_->data(report_id));
    EXPECT_FALSE(reports_->data(report_id)->paused());
    ASSERT_TRUE(Wait([&] { return Runs() == 1; }));
    const std::string ip = stream->media_server_ip();
    EXPECT_EQ(ip, probe(0)->targets()[0]);
    EXPECT_EQ(1u, mtr_->client_count());
    for (const PathRow& row : rows) {
      if (row.local != local) continue;
      SCOPED_TRACE(row.name);
      // Closes the run left open by the connection or by the previous bad row. After a good row
      // there is none open, and the last target is just reported again. The count is taken
      // afterwards, so a run started here would not be credited to the row.
      probe(0)->Finish();
      const size_t before = Runs();
      rtc::scoped_refptr<MrlStatsSnapshot> snapshot = MrlStatsSnapshot::Create();
      MrlStatsTransport pair;
      pair.rtt = row.rtt;
      snapshot->transport.push_back(pair);
      snapshot->packet_loss.audio_upload = row.audio_up;
      snapshot->packet_loss.video_upload = row.video_up;
      snapshot->packet_loss.audio_download = row.audio_down;
      snapshot->packet_loss.video_download = row.video_down;
      // From the report thread, as the manager calls it.
      reports_->thread()->Invoke<void>(RTC_FROM_HERE,
                                       [&] { stream->DispatchReportStatus(snapshot); });
      // A row that expects no new run has no event to wait for, so a fixed pause gives a wrong one
      // time to show up.
      Pass(50);
      EXPECT_EQ(before + (row.probed_again ? 1 : 0), Runs());
    }
    // A lost connection pauses the reports; a reset ends the probe.
    Run([&] { stream->webrtc_peer()->SignalConnectionChanged(ConnectionState::kDisconnected, ""); });
    // Pausing keeps the entry: data() still finds it here and returns nothing only after
    // Destroy().
    EXPECT_TRUE(reports_->data(report_id)->paused());
    Run([&] { stream->ReStartStream(); });
    EXPECT_EQ(0u, mtr_->client_count());
    Run([&] { stream->Destroy(); });
    EXPECT_FALSE(reports_->data(report_id));
    {
      // Runs() and probe(0) look at index 0, so the first stream's probe must go before the remote
      // round makes its own.
      std::lock_guard<std::mutex> lock(mu_);
      probes_.clear();
    }
  }
}

TEST_F(MrlStreamReportsTest, StreamWithoutAServerAddressIsNotProbed) {
  StreamRecorder& recorder = *NewRecorder();
  StreamSetup setup;
  setup.reports = reports_.get();
  setup.mtr = mtr_;
  rtc::scoped_refptr<MrlStream> stream = MakeStream(setup, &recorder);
  rtc::scoped_refptr<MrlStatsSnapshot> snapshot = MrlStatsSnapshot::Create();
  MrlStatsTransport pair;
  // The same 150 that starts a run on a connected stream, so only the missing address can be what
  // holds the probe back.
  pair.rtt = 150;
  snapshot->transport.push_back(pair);
  Run([&] { stream->DispatchReportStatus(snapshot); });
  EXPECT_EQ(0u, mtr_->client_count());
  EXPECT_EQ(nullptr, probe(0));
}

// The platform's statistics texts come on its threads and become actions on
// the stream's.
TEST_F(MrlStreamReportsTest, StatisticsTextsBecomeActions) {
  StreamRecorder& local_calls = *NewRecorder();
  StreamRecorder& remote_calls = *NewRecorder();
  rtc::scoped_refptr<MrlStream> local = MakeStream(StreamSetup(), &local_calls, "cam-t");
  StreamSetup remote_setup;
  remote_setup.local = false;
  rtc::scoped_refptr<MrlStream> remote = MakeStream(remote_setup, &remote_calls, "them-t");
  std::unique_ptr<rtc::Thread> media = rtc::Thread::Create();
  ASSERT_TRUE(media->Start());
  media->Invoke<void>(RTC_FROM_HERE, [&] {
    local->OnSenderHistogramsUpdated("sent 1");
    local->OnAdaptationChanged("cpu");
    remote->OnReceiverHistogramsUpdated("received 2");
  });
  // The receive text is raised last, so once its action is there the two earlier ones must be
  // there too and can be asserted without waiting.
  ASSERT_TRUE(Wait([&] { return capture_.Named("videoReceiveStatistics").size() == 1; }));
  ASSERT_EQ(1u, capture_.Named("videoSendStatistics").size());
  EXPECT_EQ("sent 1", capture_.Named("videoSendStatistics")[0]["options"]["statistics"].asString());
  EXPECT_EQ("cam-t", capture_.Named("videoSendStatistics")[0]["options"]["stream"].asString());
  ASSERT_EQ(1u, capture_.Named("videoAdaptationChanged").size());
  EXPECT_EQ("cpu", capture_.Named("videoAdaptationChanged")[0]["options"]["adaptation"].asString());
  const Json::Value received = capture_.Named("videoReceiveStatistics")[0]["options"];
  // The action names the remote user, not the stream id "them-t".
  EXPECT_EQ("them", received["remote_id"].asString());
  EXPECT_EQ("received 2", received["statistics"].asString());
  // A destroyed stream drops what is still on its way.
  Run([&] { local->Destroy(); });
  // The call itself is valid, since the test still holds a reference to the destroyed stream. Only
  // its effect has to be missing: the count stays at the 1 from "cpu".
  media->Invoke<void>(RTC_FROM_HERE, [&] { local->OnAdaptationChanged("late"); });
  Pass(50);
  EXPECT_EQ(1u, capture_.Named("videoAdaptationChanged").size());
  media->Stop();
}

}  // namespace
}  // namespace zelk
