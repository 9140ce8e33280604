#include "zelkcore_impl.h"

#include <utility>

#include "modules/audio_effecter/audio_effecter_impl.h"
#include "modules/media_player/media_player_mgr_impl.h"
#include "net/http/mrl_http_client.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/time_utils.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_device_info.h"
#include "zelkcore_impl_location.h"

namespace zelk {
namespace {

// The process-wide engine, made and destroyed under the lock.
std::mutex g_instance_mu;
ZELKCoreImpl* g_engine = nullptr;
// Set on an engine's own two threads: a callback there that made or
// destroyed the instance would wait for the lock held by whoever is
// destroying the engine, and that one waits for this thread.
thread_local bool t_engine_thread = false;

}  // namespace

ZELKCore* CreateZELKCoreInstance() {
  if (t_engine_thread) {
    ZLOG(LS_ERROR) << "CreateZELKCoreInstance from an engine thread, refused";
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_instance_mu);
  if (!g_engine) g_engine = new ZELKCoreImpl();
  return g_engine;
}

void DestroyZELKCoreInstance() {
  if (t_engine_thread) {
    ZLOG(LS_ERROR) << "DestroyZELKCoreInstance from an engine thread, refused";
    return;
  }
  std::lock_guard<std::mutex> lock(g_instance_mu);
  if (!g_engine) return;
  g_engine->UnInitialize();
  delete g_engine;
  g_engine = nullptr;
}

ZELKCoreImpl::ZELKCoreImpl()
    : task_queue_factory_(webrtc::CreateDefaultTaskQueueFactory()),
      engine_thread_(rtc::Thread::Create()),
      notify_thread_(rtc::Thread::Create()),
      invoker_(std::make_unique<rtc::AsyncInvoker>()) {
  engine_thread_->SetName("zelkcore_thread", nullptr);
  engine_thread_->Start();
  notify_thread_->SetName("zelkcore_notify_thread", nullptr);
  notify_thread_->Start();
  engine_thread_->PostTask(RTC_FROM_HERE, [] { t_engine_thread = true; });
  notify_thread_->PostTask(RTC_FROM_HERE, [] { t_engine_thread = true; });
  calls_ = std::make_unique<EngineCalls>(engine_thread_.get());
  vt_manager_ = std::make_unique<ZcoreVTRequestManager>(
      engine_thread_.get(),
      [this](int outcome, const std::string& text, int32_t code, const std::string& message) {
        OnVTOutcome(outcome, text, code, message);
      });
  log_reporter_ = rtc::scoped_refptr<MrlLogReporter>(new rtc::RefCountedObject<MrlLogReporter>());
  AttachLogSink(log_reporter_.get(), static_cast<unsigned int>(log_level_));
  InitGlobalSsl();
  ZLOG(LS_INFO) << "ZELKCore ctor";
}

ZELKCoreImpl::~ZELKCoreImpl() {
  ZLOG(LS_INFO) << "ZELKCore destroy";
  calls_->Run(ENGINE_HERE("~ZELKCoreImpl"), [&] {
    vt_manager_.reset();
    // Whoever still waits on the engine is let go before its threads stop.
    calls_->Refuse();
  });
  MrlHttpClient::ReleaseHttpRequestThread();
  DetachLogSink(log_reporter_.get());
  CleanupGlobalSsl();
  notify_thread_->Stop();
  engine_thread_->Stop();
  invoker_.reset();
  calls_.reset();
  notify_thread_.reset();
  engine_thread_.reset();
}

void ZELKCoreImpl::SetCallback(ZELKCoreCallback* callback) {
  calls_->Run(ENGINE_HERE("SetCallback"), [&] {
    ZLOG(LS_INFO) << "call SetCallback[" << callback << "]";
    callback_.store(callback);
    if (report_status_manager_) {
      // The statistics bean waits for a delivery under way, whose callback
      // may be calling in: such calls are let go meanwhile.
      calls_->Refuse();
      report_status_manager_->stats_bean()->SetCallback(callback);
      calls_->Resume();
    }
  });
}

void ZELKCoreImpl::SetDeviceMetricsProvider(ZELKCoreDeviceMetricsProvider* provider) {
  calls_->Run(ENGINE_HERE("SetDeviceMetricsProvider"), [&] {
    ZLOG(LS_INFO) << "call SetDeviceMetricsProvider[" << provider << "]";
    metrics_provider_ = provider;
    if (action_utils_) action_utils_->SetDeviceMetricsProvider(provider);
    if (error_reporter_) error_reporter_->SetDeviceMetricsProvider(provider);
    if (report_status_manager_) {
      report_status_manager_->stats_bean()->SetDeviceMetricsProvider(provider);
    }
  });
}

bool ZELKCoreImpl::Initialize(const ZELKCoreGlobalConfig* config) {
  return calls_->Run(ENGINE_HERE("Initialize"), false, [&] {
    return InitializeInternal(config ? *config : ZELKCoreGlobalConfig(), nullptr);
  });
}

bool ZELKCoreImpl::Initialize(const ZELKCoreGlobalConfig* config, ZELKCoreMediaOption* option) {
  ZELKCoreGlobalConfig copy = config ? *config : ZELKCoreGlobalConfig();
  return calls_->Run(ENGINE_HERE("Initialize"), false,
                     [&] { return InitializeInternal(copy, option); });
}

bool ZELKCoreImpl::InitializeInternal(const ZELKCoreGlobalConfig& config,
                                      ZELKCoreMediaOption* option) {
  if (initialized_.load()) {
    ZLOG(LS_WARNING) << "ZELKCore already Initialize";
    return false;
  }
  if (!option || !option->adm || !option->audio_encoder_factory || !option->audio_decoder_factory ||
      !option->video_encoder_factory || !option->video_decoder_factory) {
    ZLOG(LS_ERROR) << "ZELKCore Initialize params invalid";
    return false;
  }
  device_info_ = MakeDeviceInfo(&config);
  ZLOG(LS_INFO) << "kernal Initialize, custom_audio_capture_enable: "
                << (enable_custom_audio_capture_ ? 1 : 0);

  action_utils_ = rtc::scoped_refptr<MrlActionUtils>(new rtc::RefCountedObject<MrlActionUtils>());
  action_utils_->SetDeviceMetricsProvider(metrics_provider_);
  mtr_manager_ = rtc::scoped_refptr<MtrClientManager>(
      new rtc::RefCountedObject<MtrClientManager>(static_cast<NetProbeObserver*>(this)));
  if (!error_reporter_) {
    error_reporter_ =
        rtc::scoped_refptr<MrlErrorReporter>(new rtc::RefCountedObject<MrlErrorReporter>());
    error_reporter_->SetDeviceMetricsProvider(metrics_provider_);
  }
  error_reporter_->Init(join_config_.error_report_url, device_info_);

  ZcoreGlobalRtcResource* resources = ZcoreGlobalRtcResource::Instance(true);
  resources->InitWebrtcThread(option->network_thread, option->worker_thread,
                              option->signaling_thread);

  audio_effecter_ = CreateAudioEffecter(false);
  media_player_module_ = CreateMediaPlayerMgr(false);
  {
    std::lock_guard<std::mutex> lock(source_mu_);
    custom_video_capture_mgr_ = CreateCustomVideoCaptureMgr();
  }
  custom_adm_ = CreateCustomAdm();

  rtc::scoped_refptr<webrtc::AudioDeviceModule> adm = option->adm;
  if (enable_custom_audio_capture_) {
    custom_adm_->CreateAudioDeviceModule(resources->worker_thread());
    adm = custom_adm_->GetAudioDeviceModule();
  }
  resources->Initialize(adm, audio_effecter_, media_player_module_, option->audio_encoder_factory,
                        option->audio_decoder_factory, std::move(option->video_encoder_factory),
                        std::move(option->video_decoder_factory));

  {
    std::lock_guard<std::mutex> lock(managers_mu_);
    audio_effect_manager_ =
        ZELKCoreAudioEffectManagerImpl::Create(engine_thread_.get(), audio_effecter_);
    media_player_manager_ = ZELKCoreMediaPlayerManagerImpl::Create(
        engine_thread_.get(), media_player_module_, &hooks_view_);
  }
  render_mgr_ = std::make_unique<MirelVideoRenderMgr>(resources->worker_thread());
  report_status_manager_ = std::make_unique<MrlReportStatusManager>(task_queue_factory_.get());
  report_status_manager_->stats_bean()->SetCallback(callback_.load());
  report_status_manager_->stats_bean()->SetDeviceMetricsProvider(metrics_provider_);
  client_manager_ = std::make_unique<MrlClientManager>();
  watermark_mgr_ = CreateWaterMarkManager();
  preprocessor_.SetWaterMarkHolder(watermark_mgr_.get());

  initialized_.store(true);
  return true;
}

void ZELKCoreImpl::UnInitialize() {
  calls_->Run(ENGINE_HERE("UnInitialize"), [&] { UnInitializeInternal(); });
}

void ZELKCoreImpl::UnInitializeInternal() {
  if (!initialized_.load()) return;
  ZLOG(LS_INFO) << "call UnInitialize";
  ClearRoom();

  initialized_.store(false);
  // What is still queued for the application belongs to the engine being
  // torn down: drop it rather than wait for the notify thread, whose
  // callback may itself be waiting on this thread.
  notify_generation_.fetch_add(1);
  if (room_active_) {
    room_active_ = false;
    ReplenishLeaveRoomCallback();
  }
  invoker_->Flush(engine_thread_.get());
  // The teardown below waits on threads whose callbacks may call in: let
  // those calls go instead of waiting for them.
  calls_->Refuse();

  preprocessor_.SetWaterMarkHolder(nullptr);
  if (watermark_mgr_) {
    watermark_mgr_->Clear();
    watermark_mgr_ = nullptr;
  }
  if (client_manager_) {
    client_manager_->DestroyAllClients();
    client_manager_.reset();
  }
  ClearDataChannel();
  if (report_status_manager_) {
    report_status_manager_->Clear();
    report_status_manager_.reset();
  }
  render_mgr_.reset();
  {
    // Callers still holding a manager find it closed; it goes with the last
    // reference. Closed outside the lock: closing may come back here.
    rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> effects;
    rtc::scoped_refptr<ZELKCoreMediaPlayerManagerImpl> players;
    {
      std::lock_guard<std::mutex> lock(managers_mu_);
      effects.swap(audio_effect_manager_);
      players.swap(media_player_manager_);
    }
    if (effects) effects->Close();
    if (players) players->Close();
  }
  {
    std::lock_guard<std::mutex> lock(source_mu_);
    if (custom_video_capture_mgr_) custom_video_capture_mgr_->Clear();
    custom_video_capture_mgr_ = nullptr;
  }
  if (custom_adm_) {
    custom_adm_->Destroy();
    custom_adm_ = nullptr;
  }
  preprocessor_.Reset();
  if (ZcoreGlobalRtcResource* resources = ZcoreGlobalRtcResource::Instance(false)) {
    resources->Close();
    ZcoreGlobalRtcResource::DestroyInstance();
  }
  audio_effecter_ = nullptr;
  media_player_module_ = nullptr;
  if (error_reporter_) {
    error_reporter_->Destroy();
    error_reporter_ = nullptr;
  }
  mtr_manager_ = nullptr;
  action_utils_ = nullptr;
  calls_->Resume();
}

void ZELKCoreImpl::Notify(std::function<void(ZELKCoreCallback*)> event, std::string line,
                          uint32_t module_flags) {
  const uint64_t generation = notify_generation_.load();
  invoker_->AsyncInvoke<void>(
      ENGINE_HERE("Notify"), notify_thread_.get(),
      [this, generation, event = std::move(event), line = std::move(line), module_flags] {
        if (generation != notify_generation_.load() || !initialized_.load()) return;
        if (!line.empty()) {
          ZLOG_REPORT(LS_INFO, module_flags, rtc::kLogTypeKernal) << line;
        }
        ZELKCoreCallback* callback = callback_.load();
        if (!callback) {
          ZLOG(LS_WARNING) << "zelkcore callback is nullptr";
          return;
        }
        event(callback);
      });
}

void ZELKCoreImpl::ReplenishLeaveRoomCallback() {
  invoker_->AsyncInvoke<void>(ENGINE_HERE("ReplenishLeaveRoomCallback"), notify_thread_.get(),
                              [this] {
                                ZELKCoreCallback* callback = callback_.load();
                                if (!callback) {
                                  ZLOG(LS_WARNING) << "zelkcore callback is nullptr";
                                  return;
                                }
                                callback->OnExitRoom(0);
                              });
}

void ZELKCoreImpl::NotifyError(const std::string& app_id, const std::string& room_key,
                               const std::string& user_id, int32_t code,
                               const std::string& message) {
  if (!initialized_.load()) return;
  if (error_reporter_) error_reporter_->ReportError(app_id, room_key, user_id, code, message, "");
  Notify([code, message](ZELKCoreCallback* callback) { callback->OnError(code, message.c_str()); },
         "notify error, code: " + std::to_string(code) + ", msg: " + message, rtc::kLogModuleEvent);
}

void ZELKCoreImpl::NotifyWarning(int32_t code, const std::string& message) {
  if (!initialized_.load()) return;
  Notify(
      [code, message](ZELKCoreCallback* callback) { callback->OnWarning(code, message.c_str()); });
}

void ZELKCoreImpl::PostToEngine(const rtc::Location& from, std::function<void()> task) {
  if (!initialized_.load()) return;
  invoker_->AsyncInvoke<void>(from, engine_thread_.get(), [this, task = std::move(task)] {
    if (initialized_.load()) task();
  });
}

int64_t ZELKCoreImpl::GetCurrentTimeMs() { return rtc::TimeMillis(); }

void ZELKCoreImpl::SetLogLevel(int32_t level) {
  calls_->Run(ENGINE_HERE("SetLogLevel"), [&] { ApplyLogLevel(level); });
}

void ZELKCoreImpl::ApplyLogLevel(int32_t level) {
  if (level == log_level_) return;
  log_level_ = level;
  AttachLogSink(log_reporter_.get(), static_cast<unsigned int>(level));
}

void ZELKCoreImpl::SetLogCallback(ZELKCoreLogCallback* callback) {
  calls_->Run(ENGINE_HERE("SetLogCallback"), [&] {
    // The log reporter waits for a line being handed to the old callback,
    // which may be calling in: such calls are let go meanwhile.
    calls_->Refuse();
    log_reporter_->SetLogCallback(callback);
    calls_->Resume();
  });
}

void ZELKCoreImpl::EnableCustomAudioCapture(bool enable) {
  calls_->Run(ENGINE_HERE("EnableCustomAudioCapture"),
              [&] { enable_custom_audio_capture_ = enable; });
}

int32_t ZELKCoreImpl::HooksView::StartMediaPlayer(int32_t player_id) {
  return engine_->StartMediaPlayer(player_id);
}
int32_t ZELKCoreImpl::HooksView::StopMediaPlayer(int32_t player_id) {
  return engine_->StopMediaPlayer(player_id);
}
int32_t ZELKCoreImpl::HooksView::MuteLocalVideo(int32_t player_id, bool mute) {
  return engine_->PlayerMuteLocalVideo(player_id, mute);
}
void ZELKCoreImpl::HooksView::UpdatePlayerEncParam(int32_t player_id, int32_t width, int32_t height,
                                                   int32_t fps, int32_t bitrate) {
  engine_->UpdatePlayerEncParam(player_id, width, height, fps, bitrate);
}

}  // namespace zelk
