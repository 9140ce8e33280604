#include "sdk/zcore_control/bean/mrl_report_stats_bean.h"

#include <algorithm>
#include <utility>

#include "api/task_queue/queued_task.h"
#include "base/json_helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_control/bean/mrl_stats_json.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {
namespace {

using Name = webrtc::StatsValueName;

constexpr double kMaxConcealedFraction = 0.2;
constexpr int64_t kMaxConcealmentPerEventMs = 80;
constexpr int kTotalVolume = 50;

int32_t GlobalPlayoutPosition() {
  ZcoreGlobalRtcResource* resource = ZcoreGlobalRtcResource::Instance(false);
  return resource ? resource->GetAudioTrackPlayoutPosition() : -1;
}

int32_t Clamp32(double v) {
  return static_cast<int32_t>(std::clamp<double>(v, INT32_MIN, INT32_MAX));
}

// The entry's stream type: 2 for a screen, else 1 for role 0 and 0 for
// any other role.
int32_t EntryStreamType(const MrlStreamInfo& info) {
  if (info.stream_type == 1) return 2;
  return info.stream_role == 0 ? 1 : 0;
}

}  // namespace

MrlReportStatsBean::MrlReportStatsBean(webrtc::TaskQueueFactory* task_queue_factory,
                                       PlayoutPosition playout_position)
    : playout_position_(playout_position ? std::move(playout_position)
                                         : PlayoutPosition(&GlobalPlayoutPosition)),
      statistics_queue_(task_queue_factory->CreateTaskQueue(
          "statistics_task_queue", webrtc::TaskQueueFactory::Priority::NORMAL)),
      volume_queue_(task_queue_factory->CreateTaskQueue(
          "volume_task_queue", webrtc::TaskQueueFactory::Priority::NORMAL)) {}

MrlReportStatsBean::~MrlReportStatsBean() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    statistics_running_ = false;
  }
  {
    std::lock_guard<std::mutex> lock(volume_mutex_);
    volume_running_ = false;
  }
  // Delete waits for a run in progress, which still posts through the
  // pointers: they are let go only once it is over.
  statistics_queue_->Delete();
  statistics_queue_.release();
  volume_queue_->Delete();
  volume_queue_.release();
}

void MrlReportStatsBean::SetCallback(ZELKCoreCallback* callback) {
  std::unique_lock<std::mutex> lock(mutex_);
  callback_ = callback;
  if (statistics_queue_->IsCurrent() || volume_queue_->IsCurrent()) return;
  deliveries_done_.wait(lock, [this] { return deliveries_ == 0; });
}

ZELKCoreCallback* MrlReportStatsBean::BeginDelivery() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (callback_) ++deliveries_;
  return callback_;
}

void MrlReportStatsBean::EndDelivery() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (--deliveries_ == 0) deliveries_done_.notify_all();
}

void MrlReportStatsBean::SetDeviceMetricsProvider(ZELKCoreDeviceMetricsProvider* provider) {
  std::lock_guard<std::mutex> lock(mutex_);
  provider_ = provider;
}

void MrlReportStatsBean::SetDataChannel(MrlReportChannel* channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  channel_ = channel;
}

void MrlReportStatsBean::SetCallId(const std::string& call_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  call_id_ = call_id;
}

void MrlReportStatsBean::SetStallThresholds(int min_frame_rate, int max_interframe_delay_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  min_frame_rate_ = min_frame_rate;
  max_interframe_delay_ms_ = max_interframe_delay_ms;
}

int MrlReportStatsBean::Quality(int64_t r, int64_t l) {
  if (r > 1000) return 6;
  if (r > 400 || l > 50) return 5;
  if (r > 200 || l > 30) return 4;
  if ((r > 100 && r <= 200) || (l > 10 && l <= 30)) return 3;
  if ((l >= 6 && l <= 10) || (r > 50 && r <= 100)) return 2;
  return 1;
}

bool MrlReportStatsBean::AudioStutter(const MrlStreamInfo& info, const MrlStatsSnapshot& s) {
  StutterCounters now;
  now.concealed_samples = s.audio.Int(Name::kConcealedSamples);
  now.concealment_events = s.audio.Int(Name::kConcealmentEvents);
  now.total_samples_received = s.audio.Int(Name::kTotalSamplesReceived);
  StutterCounters before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    StutterCounters& stored = stutter_[info.stream_id];
    before = stored;
    stored = now;
  }
  const int64_t c = now.concealed_samples - before.concealed_samples;
  const int64_t e = now.concealment_events - before.concealment_events;
  const int64_t t = now.total_samples_received - before.total_samples_received;
  const double fraction = t > 0 ? static_cast<double>(c) / static_cast<double>(t) : 0;
  if (fraction > kMaxConcealedFraction) return true;
  const int64_t per_event = e > 0 ? c / e : 0;
  // Samples per millisecond of the stream's audio; unknown skips the test.
  const int64_t khz = info.SampleRateKhz();
  if (khz <= 0) return false;
  const int64_t per_ms = khz * (info.stereo ? 2 : 1);
  return per_event / per_ms > kMaxConcealmentPerEventMs;
}

bool MrlReportStatsBean::VideoStutter(const MrlStreamInfo&, const MrlStatsSnapshot& s) const {
  const int min_fps = min_frame_rate_ > 0 ? min_frame_rate_ : 2;
  const int max_delay = max_interframe_delay_ms_ > 0 ? max_interframe_delay_ms_ : 600;
  return s.framerate <= min_fps || s.video.Int(Name::kInterframeDelayMax) >= max_delay;
}

int32_t MrlReportStatsBean::PlayoutPositionCached() {
  const int64_t now = rtc::TimeMillis();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (playout_position_known_ && now - playout_position_time_ms_ < kPlayoutPositionMaxAgeMs) {
      return playout_position_value_;
    }
  }
  // A blocking call to the worker thread: never under the mutex.
  const int32_t position = playout_position_();
  std::lock_guard<std::mutex> lock(mutex_);
  playout_position_value_ = position;
  playout_position_time_ms_ = now;
  playout_position_known_ = true;
  return position;
}

Json::Value MrlReportStatsBean::BuildReportStats(const MrlStreamInfo& info,
                                                 const MrlStatsSnapshot& s) {
  ZELKCoreDeviceMetricsProvider* provider;
  std::string call_id;
  bool video_stutter = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    provider = provider_;
    call_id = call_id_;
    if (!info.is_local && info.video_enable) video_stutter = VideoStutter(info, s);
  }
  const bool audio_stutter = !info.is_local && info.audio_enable && AudioStutter(info, s);

  Json::Value report(Json::objectValue);
  report["type"] = "stats";
  report["stream"] = info.stream_id;
  report["ts"] = static_cast<Json::Int64>(ServerTimeMillis());
  report["streamSource"] = info.stream_role;
  report["flow"] = info.is_local ? "push" : "pull";
  if (!info.is_local) report["remote"] = info.user_id;
  MrlStatsJsonExtras extras;
  extras.push = info.is_local;
  extras.audio_quality = info.audio_quality;
  if (provider) {
    report["mem"] = provider->GetMemUsage();
    report["wifi_strength"] = provider->GetWifiStrength();
    extras.app_cpu = provider->GetAppCpu();
    extras.system_cpu = provider->GetSysCpu();
    extras.render_state = provider->GetVideoRenderStates(info.stream_id, info.stream_type);
  }
  report["audio_stutter"] = audio_stutter ? 1 : 0;
  report["video_stutter"] = video_stutter ? 1 : 0;
  report["downLink"] = 0;
  report["callId"] = call_id;
  if (!info.is_local) extras.playout_position = PlayoutPositionCached();
  report["stats"] = StatsObjectJson(s, extras);
  return report;
}

void MrlReportStatsBean::AddEntry(const MrlStreamInfo& info, const MrlStatsSnapshot& s,
                                  int app_cpu, int system_cpu) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t video_bytes_sent = s.video.Int(Name::kBytesSent);
  const int64_t audio_bytes_sent = s.audio.Int(Name::kBytesSent);
  if (info.is_local) {
    ZELKCoreLocalStatistics e;
    e.width = Clamp32(static_cast<double>(s.width));
    e.height = Clamp32(static_cast<double>(s.height));
    e.frame_rate = Clamp32(static_cast<double>(s.framerate));
    e.video_bitrate = Clamp32(s.bitrate.video_upload);
    e.audio_bitrate = Clamp32(s.bitrate.audio_upload);
    e.available_send_bandwidth = Clamp32(static_cast<double>(s.bandwidth_upload / 1000));
    e.stream_type = EntryStreamType(info);
    e.packet_loss = Clamp32(s.packet_loss.total);
    local_entries_.push_back(e);
    totals_.bytes_sent = static_cast<uint64_t>(std::max<int64_t>(0, audio_bytes_sent + video_bytes_sent));
    if (!s.transport.empty()) {
      totals_.rtt = static_cast<uint32_t>(std::max<int64_t>(0, s.transport.front().rtt));
    }
    totals_.upload_loss =
        static_cast<uint32_t>(std::max<double>(0, s.packet_loss.audio_upload + s.packet_loss.video_upload));
  } else {
    RemoteEntry e;
    e.user_id = info.user_id;
    e.stats.packet_loss = Clamp32(s.packet_loss.total);
    e.stats.width = Clamp32(static_cast<double>(s.width));
    e.stats.height = Clamp32(static_cast<double>(s.height));
    e.stats.frame_rate = Clamp32(static_cast<double>(s.framerate));
    e.stats.video_bitrate = Clamp32(s.bitrate.video_download);
    e.stats.audio_bitrate = Clamp32(s.bitrate.audio_download);
    e.stats.available_receive_bandwidth = Clamp32(static_cast<double>(s.bandwidth_download / 1000));
    e.stats.jitter_buffer_ms = Clamp32(static_cast<double>(s.video.Int(Name::kJitterBufferMs)));
    e.stats.stream_type = EntryStreamType(info);
    remote_entries_.push_back(std::move(e));
    totals_.app_cpu = static_cast<uint32_t>(std::max(0, app_cpu));
    totals_.system_cpu = static_cast<uint32_t>(std::max(0, system_cpu));
    totals_.bytes_received = static_cast<uint64_t>(
        std::max<int64_t>(0, s.audio.Int(Name::kBytesReceived) + s.video.Int(Name::kBytesReceived)));
    totals_.download_loss = static_cast<uint32_t>(
        std::max<double>(0, s.packet_loss.audio_download + s.packet_loss.video_download));
  }
}

void MrlReportStatsBean::OnStreamStats(const MrlStreamInfo& info,
                                       rtc::scoped_refptr<MrlStatsSnapshot> snapshot) {
  if (!snapshot) return;
  Json::Value report = BuildReportStats(info, *snapshot);
  const Json::Value& cpu = report["stats"]["cpu"];
  AddEntry(info, *snapshot, cpu["appCpu"].asInt(), cpu["systemCpu"].asInt());
  MrlReportChannel* channel;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    channel = channel_;
  }
  if (channel) channel->SendJsonData(report);
  if (rtc::LogMessage::IsNoop(rtc::LS_VERBOSE)) return;
  RTC_LOG(LS_VERBOSE) << "stats: " << report.toStyledString();
}

void MrlReportStatsBean::SendWithCallId(const std::string& text) {
  MrlReportChannel* channel;
  std::string call_id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    channel = channel_;
    call_id = call_id_;
  }
  Json::Value value;
  if (!channel || !ParseJson(text, &value) || !value.isObject()) return;
  value["callId"] = call_id;
  channel->SendData(JsonValueToString(value));
}

void MrlReportStatsBean::StartStatistics(int interval_ms) {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    statistics_interval_ms_ = interval_ms;
    if (statistics_running_) return;
    statistics_running_ = true;
    generation = ++statistics_generation_;
  }
  statistics_queue_->PostTask(webrtc::ToQueuedTask([this, generation] { StatisticsTask(generation); }));
}

void MrlReportStatsBean::StopStatistics() {
  std::lock_guard<std::mutex> lock(mutex_);
  statistics_running_ = false;
}

void MrlReportStatsBean::StatisticsTask(uint64_t generation) {
  const int64_t start_ms = rtc::TimeMillis();
  ZELKCoreCallback* callback;
  ZELKCoreStatistics record;
  std::vector<ZELKCoreLocalStatistics> locals;
  std::vector<RemoteEntry> remotes;
  int interval_ms;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!statistics_running_ || generation != statistics_generation_) return;
    callback = callback_;
    if (callback) ++deliveries_;
    interval_ms = statistics_interval_ms_;
    locals.swap(local_entries_);
    remotes.swap(remote_entries_);
    record = totals_;
  }
  if (callback) {
    // Delivered with the mutex released: a callback may call back in.
    std::vector<ZELKCoreRemoteStatistics> remote_stats;
    std::vector<ZELKCoreCollectionQuality> qualities;
    remote_stats.reserve(remotes.size());
    qualities.reserve(locals.size() + remotes.size());
    for (const ZELKCoreLocalStatistics& e : locals) {
      qualities.push_back({"0", Quality(record.rtt, e.packet_loss)});
    }
    for (const RemoteEntry& e : remotes) {
      remote_stats.push_back(e.stats);
      remote_stats.back().user_id = e.user_id.c_str();
      qualities.push_back({e.user_id.c_str(), Quality(record.rtt, e.stats.packet_loss)});
    }
    record.local_stats = locals.data();
    record.local_stats_count = static_cast<int32_t>(locals.size());
    record.remote_stats = remote_stats.data();
    record.remote_stats_count = static_cast<int32_t>(remote_stats.size());
    callback->OnNetworkQuality(static_cast<int32_t>(qualities.size()), qualities.data());
    callback->OnStatistics(record);
    EndDelivery();
  }
  const int64_t delay = std::max<int64_t>(0, interval_ms - (rtc::TimeMillis() - start_ms));
  statistics_queue_->PostDelayedTask(
      webrtc::ToQueuedTask([this, generation] { StatisticsTask(generation); }),
      static_cast<uint32_t>(delay));
}

void MrlReportStatsBean::StartVolumeEvaluation(int interval_ms) {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(volume_mutex_);
    volume_interval_ms_ = interval_ms;
    if (volume_running_) return;
    volume_running_ = true;
    generation = ++volume_generation_;
  }
  volume_queue_->PostTask(webrtc::ToQueuedTask([this, generation] { VolumeTask(generation); }));
}

void MrlReportStatsBean::StopVolumeEvaluation() {
  std::lock_guard<std::mutex> lock(volume_mutex_);
  volume_running_ = false;
}

void MrlReportStatsBean::SetUserVolume(const std::string& user_id, int volume) {
  if (volume == 0) return;
  std::lock_guard<std::mutex> lock(volume_mutex_);
  volumes_[user_id] = std::min(volume, 100);
}

void MrlReportStatsBean::VolumeTask(uint64_t generation) {
  const int64_t start_ms = rtc::TimeMillis();
  std::map<std::string, int> volumes;
  int interval_ms;
  {
    std::lock_guard<std::mutex> lock(volume_mutex_);
    if (!volume_running_ || generation != volume_generation_) return;
    interval_ms = volume_interval_ms_;
    volumes.swap(volumes_);
  }
  ZELKCoreCallback* callback = volumes.empty() ? nullptr : BeginDelivery();
  if (callback) {
    std::vector<ZELKCoreVolumeInfo> entries;
    entries.reserve(volumes.size());
    for (const auto& [user, volume] : volumes) entries.push_back({user.c_str(), volume, 0});
    callback->OnUserVoiceVolume(entries.data(), static_cast<int32_t>(entries.size()), kTotalVolume);
    EndDelivery();
  }
  const int64_t delay = std::max<int64_t>(0, interval_ms - (rtc::TimeMillis() - start_ms));
  volume_queue_->PostDelayedTask(
      webrtc::ToQueuedTask([this, generation] { VolumeTask(generation); }),
      static_cast<uint32_t>(delay));
}

}  // namespace zelk
