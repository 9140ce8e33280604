/*
 * Runs one chain of delayed messages per registered stream: PostPoll queues a message, OnMessage
 * polls and queues the next, until the data is inactive. A poll asks the stream for statistics;
 * the answer reaches OnComplete, which parses it and posts the snapshot back to the manager's
 * thread, where OnSnapshot adds the rates and hands it to the stream. The manager's maps and the
 * data's schedule are touched on that thread alone, so the one lock covers just the pointer that
 * OnComplete needs from elsewhere.
 */
#include "sdk/zcore_control/mrl_report_status.h"

#include <algorithm>
#include <utility>

#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/time_utils.h"
#include "sdk/zcore_control/bean/mrl_stats_rates.h"

namespace zelk {
namespace {

// `__LINE__` is that of this helper for every caller, so the name is what tells the places apart.
rtc::Location Here(const char* name) { return rtc::Location(name, __FILE__, __LINE__); }

using PollData = rtc::TypedMessageData<rtc::scoped_refptr<MrlReportStatusData>>;

}  // namespace

MrlReportStatusData::MrlReportStatusData(const std::string& report_id, rtc::Thread* thread,
                                         rtc::scoped_refptr<MrlReportStatusStream> stream,
                                         int interval_ms)
    : report_id_(report_id), thread_(thread), stream_(std::move(stream)),
      interval_ms_(interval_ms) {
  RTC_CHECK(stream_) << "stream is null";
  RTC_LOG(LS_INFO) << "MrlReportStatusData, report_id: " << report_id_;
}

MrlReportStatusData::~MrlReportStatusData() = default;

// `next_poll_ms_` is when the latest poll was due, not when it ran; 0 means no schedule yet. With
// an interval of 2000, a poll due at 4000 that ran at 4300 gives 2000 + (4000 - 4300) = 1700, so
// the next is at 6000. A whole interval or more behind, the schedule starts afresh instead of
// catching up with a burst of polls.
int MrlReportStatusData::NextPollDelayMs() {
  if (next_poll_ms_ == 0) return interval_ms_;
  const int64_t delay = interval_ms_ + (next_poll_ms_ - rtc::TimeMillis());
  if (delay <= 0) {
    next_poll_ms_ = 0;
    return interval_ms_;
  }
  // An interval raised while a poll waits puts the schedule ahead of the clock, so the sum can
  // exceed an int.
  return static_cast<int>(std::min<int64_t>(delay, MrlReportStatusManager::kNoDefaultIntervalMs));
}

// The schedule advances while paused too, so resuming needs no restart.
void MrlReportStatusData::Poll() {
  next_poll_ms_ = next_poll_ms_ == 0 ? rtc::TimeMillis() : next_poll_ms_ + interval_ms_;
  if (!paused_) stream_->GetStats(this);
}

void MrlReportStatusData::Destroy() {
  RTC_LOG(LS_INFO) << "DestroyStatusData, report_id: " << report_id_;
  active_ = false;
  paused_ = true;
  // OnComplete posts under the same lock, so once this is done no answer can reach the thread, and
  // the manager may stop it.
  std::lock_guard<std::mutex> lock(thread_mutex_);
  thread_ = nullptr;
  stream_ = nullptr;
}

void MrlReportStatusData::OnComplete(const webrtc::StatsReports& reports) {
  rtc::scoped_refptr<MrlStatsSnapshot> snapshot = MrlStatsSnapshot::Create();
  ParseStatsReport(reports, snapshot.get());
  // What the rates divide by: when the statistics really arrived.
  snapshot->received_ms = rtc::TimeMillis();
  // Keeps this data alive until the posted task has run, even if the manager lets go of it
  // meanwhile.
  rtc::scoped_refptr<MrlReportStatusData> self(this);
  std::lock_guard<std::mutex> lock(thread_mutex_);
  if (!thread_) return;
  thread_->PostTask(Here("OnComplete"), [self, snapshot] { self->OnSnapshot(snapshot); });
}

// A snapshot dropped here leaves `previous_` alone, so the next rates span the time since the last
// one dispatched. `previous_` is null for the first.
void MrlReportStatusData::OnSnapshot(rtc::scoped_refptr<MrlStatsSnapshot> snapshot) {
  if (!active_ || paused_ || !stream_) return;
  ComputeStatsRates(previous_.get(), snapshot.get());
  previous_ = snapshot;
  stream_->DispatchReportStatus(snapshot);
}

MrlReportStatusManager::MrlReportStatusManager(webrtc::TaskQueueFactory* task_queue_factory,
                                               MrlReportStatsBean::PlayoutPosition playout_position)
    : thread_(rtc::Thread::Create()) {
  thread_->SetName("report_status_thread", nullptr);
  thread_->Start();
  invoker_ = std::make_unique<MrlInvokerHelper>(thread_.get(), "MrlReportStatusManager");
  bean_ = std::make_unique<MrlReportStatsBean>(task_queue_factory, std::move(playout_position));
}

MrlReportStatusManager::~MrlReportStatusManager() {
  RTC_LOG(LS_INFO) << "~MrlReportStatusManager";
  // Clear still needs `invoker_`, which was given the raw `thread_` pointer; hence the order of
  // the resets below.
  Clear();
  ClearMessages();
  bean_.reset();
  invoker_.reset();
  thread_->Stop();
  thread_.reset();
}

void MrlReportStatusManager::SetDelay(int interval_ms) {
  if (!invoker_->IsCurrent()) {
    // Capturing by reference works because the invoke blocks until the call has run; the other
    // methods do the same.
    invoker_->Invoke<void>(Here("SetDelay"), [&] { SetDelay(interval_ms); });
    return;
  }
  if (interval_ms != 0) default_interval_ms_ = interval_ms;
}

void MrlReportStatusManager::Register(rtc::scoped_refptr<MrlReportStatusStream> stream,
                                      const std::string& report_id, int interval_ms) {
  if (!invoker_->IsCurrent()) {
    invoker_->Invoke<void>(Here("Register"), [&] { Register(stream, report_id, interval_ms); });
    return;
  }
  const int interval = interval_ms < 1 ? default_interval_ms_ : interval_ms;
  auto it = datas_.find(report_id);
  if (it != datas_.end()) {
    // Takes effect when the next poll is queued. The stream passed in is ignored, and no second
    // chain is started.
    it->second->set_interval_ms(interval);
    return;
  }
  rtc::scoped_refptr<MrlReportStatusData> data(
      new rtc::RefCountedObject<MrlReportStatusData>(report_id, thread_.get(), stream, interval));
  auto pause = pauses_.find(report_id);
  if (pause != pauses_.end()) data->set_paused(pause->second);
  datas_[report_id] = data;
  PostPoll(data);
}

void MrlReportStatusManager::UnRegister(const std::string& report_id) {
  if (!invoker_->IsCurrent()) {
    invoker_->Invoke<void>(Here("UnRegister"), [&] { UnRegister(report_id); });
    return;
  }
  auto it = datas_.find(report_id);
  if (it == datas_.end()) return;
  // A queued message may still hold the data; OnMessage finds it inactive and ends the chain.
  it->second->Destroy();
  datas_.erase(it);
}

void MrlReportStatusManager::PauseReport(const std::string& report_id, bool pause) {
  if (!invoker_->IsCurrent()) {
    invoker_->Invoke<void>(Here("PauseReport"), [&] { PauseReport(report_id, pause); });
    return;
  }
  pauses_[report_id] = pause;
  auto it = datas_.find(report_id);
  if (it == datas_.end()) return;
  RTC_LOG(LS_INFO) << "report_id: " << report_id << ", pause: " << pause;
  it->second->set_paused(pause);
}

void MrlReportStatusManager::Clear() {
  if (!invoker_->IsCurrent()) {
    invoker_->Invoke<void>(Here("Clear"), [&] { Clear(); });
    return;
  }
  for (auto& [id, data] : datas_) data->Destroy();
  // `pauses_` stays, so an id registered again takes up its last pause flag.
  datas_.clear();
}

rtc::scoped_refptr<MrlReportStatusData> MrlReportStatusManager::data(const std::string& report_id) {
  if (!invoker_->IsCurrent()) {
    return invoker_->Invoke<rtc::scoped_refptr<MrlReportStatusData>>(
        Here("data"), [&] { return data(report_id); });
  }
  auto it = datas_.find(report_id);
  return it == datas_.end() ? nullptr : it->second;
}

void MrlReportStatusManager::PostPoll(rtc::scoped_refptr<MrlReportStatusData> data) {
  const int delay = data->NextPollDelayMs();
  thread_->PostDelayed(Here("PostPoll"), delay, this, kPollMessageId, new PollData(data));
}

void MrlReportStatusManager::OnMessage(rtc::Message* msg) {
  if (msg->message_id != kPollMessageId || !msg->pdata) return;
  rtc::scoped_refptr<MrlReportStatusData> data = static_cast<PollData*>(msg->pdata.get())->data();
  if (!data->active()) return;
  // Before PostPoll, which works out its delay from the schedule that Poll advances.
  data->Poll();
  PostPoll(data);
}

}  // namespace zelk
