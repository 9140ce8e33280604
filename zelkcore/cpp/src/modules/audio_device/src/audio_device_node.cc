/*
 * Implements a software audio device in which recording is pushed and playout is pulled. Write
 * cuts the caller's PCM into 10 ms blocks and delivers them to the attached AudioDeviceBuffer on
 * the caller's thread. StartPlayout spawns a thread that runs PlayThreadProcess once per 10 ms
 * period, asking the buffer for a block and handing it to the sinks. For each direction the order
 * is Init, Start, Stop, and after a Stop the Init is needed again. State is guarded by mutex_,
 * which is released for engine calls, so code that takes it back must recheck what may have
 * changed. The thread is joined only with the mutex free, since it needs the mutex to finish.
 */
#include "modules/audio_device/src/audio_device_node.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

// Every line starts with the operation that writes it.
#define NODE_LOG(sev) RTC_LOG(sev) << __func__ << ": "

namespace zelk {
namespace {

constexpr char kPlayoutName[] = "name_playout_node";
constexpr char kPlayoutGuid[] = "guid_playout_node";
constexpr char kRecordName[] = "name_record_node";
constexpr char kRecordGuid[] = "guid_record_node";

// Shared by both name queries. Indexes 0 and 1 are both accepted and give the same text, while a
// higher index or a null name returns -1 with nothing written. The guid is optional.
int32_t FillName(uint16_t index, char* name, char* guid, const char* name_text,
                 const char* guid_text) {
  if (index > 1 || !name) {
    RTC_LOG(LS_WARNING) << "DeviceName: index:" << index << " name:" << (name ? name : "null");
    return -1;
  }
  // The whole array is cleared, so the caller must supply the full kAdmMaxDeviceNameSize. Copying
  // at most one byte less keeps the terminator.
  std::memset(name, 0, webrtc::kAdmMaxDeviceNameSize);
  std::strncpy(name, name_text, webrtc::kAdmMaxDeviceNameSize - 1);
  if (guid) {
    std::memset(guid, 0, webrtc::kAdmMaxGuidSize);
    std::strncpy(guid, guid_text, webrtc::kAdmMaxGuidSize - 1);
  }
  return 0;
}

}  // namespace

AudioDeviceNode::AudioDeviceNode() { NODE_LOG(LS_INFO) << "AudioDeviceNode"; }

// Clears playing_ and wakes the thread before joining it, so that destruction does not wait out a
// period. The lock ends before the join, because the thread takes the same mutex before it can see
// the flag.
AudioDeviceNode::~AudioDeviceNode() {
  NODE_LOG(LS_INFO) << "~AudioDeviceNode";
  {
    webrtc::MutexLock lock(&mutex_);
    playing_ = false;
  }
  wake_.Set();
  playout_thread_.Finalize();
}

int32_t AudioDeviceNode::ActiveAudioLayer(
    webrtc::AudioDeviceModule::AudioLayer& audioLayer) const {  // NOLINT
  NODE_LOG(LS_INFO) << "ActiveAudioLayer";
  audioLayer = webrtc::AudioDeviceModule::kPlatformDefaultAudio;
  return 0;
}

// Can be repeated. The flag is reported by Initialized and tested by Terminate, but the playout
// and recording methods of this class do not look at it.
webrtc::AudioDeviceGeneric::InitStatus AudioDeviceNode::Init() {
  NODE_LOG(LS_INFO) << "Init";
  webrtc::MutexLock lock(&mutex_);
  if (initialized_) NODE_LOG(LS_INFO) << "has inited";
  initialized_ = true;
  return InitStatus::OK;
}

int32_t AudioDeviceNode::Terminate() {
  NODE_LOG(LS_INFO) << "Terminate";
  webrtc::MutexLock lock(&mutex_);
  if (!initialized_) {
    NODE_LOG(LS_WARNING) << "has not inited";
    return 0;
  }
  // The playout thread ends at its next period; StartPlayout or the
  // destructor joins it.
  initialized_ = false;
  // The two per-direction initialised flags are left set, so StartPlayout or StartRecording can
  // follow without a new InitPlayout or InitRecording.
  recording_ = false;
  playing_ = false;
  return 0;
}

bool AudioDeviceNode::Initialized() const {
  webrtc::MutexLock lock(&mutex_);
  return initialized_;
}

int16_t AudioDeviceNode::PlayoutDevices() { return 1; }
int16_t AudioDeviceNode::RecordingDevices() { return 1; }

int32_t AudioDeviceNode::PlayoutDeviceName(uint16_t index,
                                           char name[webrtc::kAdmMaxDeviceNameSize],
                                           char guid[webrtc::kAdmMaxGuidSize]) {
  NODE_LOG(LS_INFO) << "PlayoutDeviceName";
  return FillName(index, name, guid, kPlayoutName, kPlayoutGuid);
}

int32_t AudioDeviceNode::RecordingDeviceName(uint16_t index,
                                             char name[webrtc::kAdmMaxDeviceNameSize],
                                             char guid[webrtc::kAdmMaxGuidSize]) {
  NODE_LOG(LS_INFO) << "RecordingDeviceName";
  return FillName(index, name, guid, kRecordName, kRecordGuid);
}

int32_t AudioDeviceNode::SetPlayoutDevice(uint16_t) { return 0; }
int32_t AudioDeviceNode::SetRecordingDevice(uint16_t) { return 0; }

int32_t AudioDeviceNode::PlayoutIsAvailable(bool& available) {  // NOLINT
  available = true;
  return 0;
}

int32_t AudioDeviceNode::RecordingIsAvailable(bool& available) {  // NOLINT
  available = true;
  return 0;
}

// Fixes the block size from the stored format and copies that format into the attached buffer. It
// is refused while playing, and a repeat before the start returns 0 without recomputing.
int32_t AudioDeviceNode::InitPlayout() {
  NODE_LOG(LS_INFO) << "InitPlayout";
  webrtc::MutexLock lock(&mutex_);
  if (playing_) {
    NODE_LOG(LS_WARNING) << "_playing:" << playing_;
    return -1;
  }
  if (play_is_initialized_) return 0;
  playout_frames_10ms_ = playout_sample_rate_ / 100;
  if (audio_buffer_) {
    audio_buffer_->SetPlayoutSampleRate(playout_sample_rate_);
    audio_buffer_->SetPlayoutChannels(playout_channels_);
  }
  play_is_initialized_ = true;
  // Samples are 16 bits, hence the factor 2. At 8000 Hz mono this is 80 * 1 * 2 = 160 bytes, and
  // at 48000 Hz stereo 480 * 2 * 2 = 1920.
  playout_bytes_10ms_ = static_cast<size_t>(playout_frames_10ms_) * playout_channels_ * 2;
  return 0;
}

bool AudioDeviceNode::PlayoutIsInitialized() const {
  webrtc::MutexLock lock(&mutex_);
  return play_is_initialized_;
}

// The recording counterpart of InitPlayout. No byte size is stored, since Write works out its
// block from the frames and channels on each call.
int32_t AudioDeviceNode::InitRecording() {
  NODE_LOG(LS_INFO) << "InitRecording";
  webrtc::MutexLock lock(&mutex_);
  if (recording_) {
    NODE_LOG(LS_WARNING) << "_recording:" << recording_;
    return -1;
  }
  if (rec_is_initialized_) return 0;
  recording_frames_10ms_ = recording_sample_rate_ / 100;
  NODE_LOG(LS_INFO) << "_recordingFramesIn10MS:" << recording_frames_10ms_;
  if (audio_buffer_) {
    audio_buffer_->SetRecordingSampleRate(recording_sample_rate_);
    audio_buffer_->SetRecordingChannels(recording_channels_);
  }
  rec_is_initialized_ = true;
  return 0;
}

bool AudioDeviceNode::RecordingIsInitialized() const {
  webrtc::MutexLock lock(&mutex_);
  return rec_is_initialized_;
}

// The caller must hold mutex_. Passing 0 asks for room for the current format alone. Old contents
// are not carried over when the buffer grows, so a pointer or data from before the call must not
// be used after it.
bool AudioDeviceNode::EnsurePlayoutBuffer(size_t bytes) {
  bytes = std::max(bytes, playout_bytes_10ms_);
  if (playout_buffer_ && playout_buffer_capacity_ >= bytes) return true;
  // The new array is obtained before the old one is given up, so a failed allocation leaves the
  // previous buffer and capacity intact. The nothrow form turns that failure into a false result
  // instead of an exception.
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[bytes]());
  if (!grown) return false;
  playout_buffer_ = std::move(grown);
  playout_buffer_capacity_ = bytes;
  return true;
}

// Needs InitPlayout first and returns 0 at once if already playing. The lock is taken twice, with
// the join of any former thread between, because joining under the mutex would deadlock with a
// thread waiting for it.
int32_t AudioDeviceNode::StartPlayout() {
  NODE_LOG(LS_INFO) << "StartPlayout";
  {
    webrtc::MutexLock lock(&mutex_);
    if (!play_is_initialized_) return -1;
    if (!playout_thread_.empty() && playing_) return 0;
    if (playing_) {
      NODE_LOG(LS_WARNING) << "_playing";
      return 0;
    }
  }
  // A thread that ended on its own (Terminate cleared playing) is joined
  // before another starts; otherwise it would count as running for good.
  wake_.Set();
  playout_thread_.Finalize();
  // wake_ is a manual-reset event, so it stays set until cleared. Left set, it would cut short the
  // new thread's waits and its periods would run without pacing.
  wake_.Reset();
  webrtc::MutexLock lock(&mutex_);
  if (!EnsurePlayoutBuffer(0)) {
    NODE_LOG(LS_ERROR) << "failed to alloc playout buf";
    playing_ = false;
    return -1;
  }
  // Restarts the channel maximum for this run. SetOutFormat can only raise it afterwards.
  max_playout_channels_ = playout_channels_;
  // Zero tells the first period to take its start time from the clock.
  period_start_ms_ = 0;
  // Set before the thread starts, so that its first period sees it.
  playing_ = true;
  // The mutex is still held here, so the new thread blocks at its first lock until playout_thread_
  // has been assigned and this method returns.
  playout_thread_ = rtc::PlatformThread::SpawnJoinable(
      [this] {
        while (PlayThreadProcess()) {
        }
      },
      "webrtc_audio_module_play_thread", rtc::ThreadPriority::kRealtime);
  return 0;
}

// Stops and joins the thread, then drops the playout state. After Terminate it still does the full
// work, because play_is_initialized_ is still set. It must not run on the playout thread, which
// would then be joining itself.
int32_t AudioDeviceNode::StopPlayout() {
  NODE_LOG(LS_INFO) << "StopPlayout";
  {
    webrtc::MutexLock lock(&mutex_);
    if (!play_is_initialized_) return 0;
    playing_ = false;
  }
  wake_.Set();
  playout_thread_.Finalize();
  wake_.Reset();
  webrtc::MutexLock lock(&mutex_);
  // Freed only after the join, since the thread writes into this buffer and passes it to the
  // sinks.
  playout_buffer_.reset();
  playout_buffer_capacity_ = 0;
  play_delay_ms_ = 0;
  play_is_initialized_ = false;
  return 0;
}

bool AudioDeviceNode::Playing() const {
  webrtc::MutexLock lock(&mutex_);
  return playing_;
}

// No thread is started for recording. The flag merely lets Write accept data.
int32_t AudioDeviceNode::StartRecording() {
  NODE_LOG(LS_INFO) << "StartRecording";
  webrtc::MutexLock lock(&mutex_);
  if (!rec_is_initialized_) return -1;
  if (recording_) {
    NODE_LOG(LS_WARNING) << "_recording";
    return 0;
  }
  recording_ = true;
  return 0;
}

// Clears both flags, so recording again needs InitRecording as well as StartRecording. The chosen
// format is kept.
int32_t AudioDeviceNode::StopRecording() {
  NODE_LOG(LS_INFO) << "StopRecording";
  webrtc::MutexLock lock(&mutex_);
  if (rec_is_initialized_) {
    rec_is_initialized_ = false;
    recording_ = false;
    recording_delay_ms_ = 0;
  }
  return 0;
}

bool AudioDeviceNode::Recording() const {
  webrtc::MutexLock lock(&mutex_);
  return recording_;
}

// The speaker and microphone have no state behind them, so these answers are constant. InitSpeaker
// returns 1 where InitMicrophone returns 0, and the unit test expects both values.
int32_t AudioDeviceNode::InitSpeaker() { return 1; }
bool AudioDeviceNode::SpeakerIsInitialized() const { return true; }
int32_t AudioDeviceNode::InitMicrophone() { return 0; }
bool AudioDeviceNode::MicrophoneIsInitialized() const { return true; }

int32_t AudioDeviceNode::SpeakerVolumeIsAvailable(bool& available) {  // NOLINT
  available = true;
  return 0;
}
// No volume is stored. The getters return -1 without touching their argument, so the caller's
// variable keeps its old value.
int32_t AudioDeviceNode::SetSpeakerVolume(uint32_t) { return -1; }
int32_t AudioDeviceNode::SpeakerVolume(uint32_t&) const { return -1; }     // NOLINT
int32_t AudioDeviceNode::MaxSpeakerVolume(uint32_t&) const { return -1; }  // NOLINT
int32_t AudioDeviceNode::MinSpeakerVolume(uint32_t&) const { return -1; }  // NOLINT
int32_t AudioDeviceNode::MicrophoneVolumeIsAvailable(bool& available) {    // NOLINT
  available = true;
  return 0;
}
int32_t AudioDeviceNode::SetMicrophoneVolume(uint32_t) { return 0; }
int32_t AudioDeviceNode::MicrophoneVolume(uint32_t&) const { return -1; }     // NOLINT
int32_t AudioDeviceNode::MaxMicrophoneVolume(uint32_t&) const { return -1; }  // NOLINT
int32_t AudioDeviceNode::MinMicrophoneVolume(uint32_t&) const { return -1; }  // NOLINT
int32_t AudioDeviceNode::SpeakerMuteIsAvailable(bool& available) {            // NOLINT
  available = false;
  return 0;
}
int32_t AudioDeviceNode::SetSpeakerMute(bool) { return -1; }
int32_t AudioDeviceNode::SpeakerMute(bool&) const { return -1; }  // NOLINT
int32_t AudioDeviceNode::MicrophoneMuteIsAvailable(bool& available) {  // NOLINT
  available = false;
  return 0;
}
int32_t AudioDeviceNode::SetMicrophoneMute(bool) { return -1; }
int32_t AudioDeviceNode::MicrophoneMute(bool&) const { return -1; }  // NOLINT

int32_t AudioDeviceNode::StereoPlayoutIsAvailable(bool& available) {  // NOLINT
  available = true;
  return 0;
}
// Accepts either value and changes nothing. The channel count comes from SetOutFormat, and from
// SetMicFormat for recording.
int32_t AudioDeviceNode::SetStereoPlayout(bool) { return 0; }
int32_t AudioDeviceNode::StereoPlayout(bool& enabled) const {  // NOLINT
  enabled = true;
  return 0;
}
int32_t AudioDeviceNode::StereoRecordingIsAvailable(bool& available) {  // NOLINT
  available = true;
  return 0;
}
int32_t AudioDeviceNode::SetStereoRecording(bool) { return 0; }
int32_t AudioDeviceNode::StereoRecording(bool& enabled) const {  // NOLINT
  enabled = true;
  return 0;
}

// Reports the time that was left in the latest period when its sinks had finished, from 0 for a
// late period to 10 when the work took no measurable time. StopPlayout sets it back to 0.
int32_t AudioDeviceNode::PlayoutDelay(uint16_t& delayMS) const {  // NOLINT
  webrtc::MutexLock lock(&mutex_);
  delayMS = static_cast<uint16_t>(play_delay_ms_);
  NODE_LOG(LS_VERBOSE) << "play_delay:" << delayMS;
  return 0;
}

bool AudioDeviceNode::BuiltInAECIsAvailable() const { return false; }
bool AudioDeviceNode::BuiltInAGCIsAvailable() const { return false; }
bool AudioDeviceNode::BuiltInNSIsAvailable() const { return false; }
int32_t AudioDeviceNode::EnableBuiltInAEC(bool) { return -1; }
int32_t AudioDeviceNode::EnableBuiltInAGC(bool) { return -1; }
int32_t AudioDeviceNode::EnableBuiltInNS(bool) { return -1; }
int32_t AudioDeviceNode::GetPlayoutUnderrunCount() const { return -1; }

// The buffer is not owned. It must stay alive while playout runs or a Write is in progress,
// because both use the pointer with the mutex released.
void AudioDeviceNode::AttachAudioBuffer(webrtc::AudioDeviceBuffer* audio_buffer) {
  NODE_LOG(LS_INFO) << "AttachAudioBuffer";
  webrtc::MutexLock lock(&mutex_);
  audio_buffer_ = audio_buffer;
  if (!audio_buffer_) return;
  // The formats stay at zero until InitRecording and InitPlayout copy in the node's own.
  audio_buffer_->SetRecordingSampleRate(0);
  audio_buffer_->SetPlayoutSampleRate(0);
  audio_buffer_->SetRecordingChannels(0);
  audio_buffer_->SetPlayoutChannels(0);
}

// Before InitRecording the format is only stored. Afterwards it takes effect at once, and a Write
// in progress notices the changed block size and stops.
int32_t AudioDeviceNode::SetMicFormat(size_t channels, uint32_t sample_rate) {
  webrtc::MutexLock lock(&mutex_);
  if (!audio_buffer_) {
    NODE_LOG(LS_WARNING) << "AudioDeviceBuffer must be attached before streaming can start";
    return -1;
  }
  if (channels == recording_channels_ && sample_rate == recording_sample_rate_) return 0;
  recording_channels_ = static_cast<uint8_t>(channels);
  recording_sample_rate_ = sample_rate;
  if (rec_is_initialized_) {
    recording_frames_10ms_ = sample_rate / 100;
    NODE_LOG(LS_INFO) << "_recordingFramesIn10MS:" << recording_frames_10ms_;
    audio_buffer_->SetRecordingSampleRate(sample_rate);
    audio_buffer_->SetRecordingChannels(channels);
  }
  return 0;
}

// Like SetMicFormat, stores the format and applies it at once if playout is initialised. The next
// period then uses the new size.
int32_t AudioDeviceNode::SetOutFormat(size_t channels, uint32_t sample_rate) {
  webrtc::MutexLock lock(&mutex_);
  if (!audio_buffer_) {
    NODE_LOG(LS_WARNING) << "AudioDeviceBuffer must be attached before streaming can start";
    return -1;
  }
  if (channels == playout_channels_ && sample_rate == playout_sample_rate_) return 0;
  playout_channels_ = static_cast<uint8_t>(channels);
  playout_sample_rate_ = sample_rate;
  if (play_is_initialized_) {
    audio_buffer_->SetPlayoutSampleRate(sample_rate);
    audio_buffer_->SetPlayoutChannels(channels);
    playout_frames_10ms_ = sample_rate / 100;
    // Must be updated before EnsurePlayoutBuffer(0) below, which takes its size from this field.
    // Going from 8000 Hz mono to 48000 Hz stereo raises it from 160 to 1920 bytes.
    playout_bytes_10ms_ = static_cast<size_t>(playout_frames_10ms_) * channels * 2;
    // While playing, a larger block needs a larger buffer before the next
    // period writes into it.
    max_playout_channels_ = std::max(max_playout_channels_, playout_channels_);
    if (playing_ && !EnsurePlayoutBuffer(0)) {
      NODE_LOG(LS_ERROR) << "failed to alloc playout buf";
      // Without room for the new block the thread must not go on, so playout ends at its next
      // check of the flag.
      playing_ = false;
      return -1;
    }
  }
  return 0;
}

// Splits the data into whole 10 ms blocks and delivers them in order on the calling thread. A tail
// shorter than a block is dropped and not kept for the next call. The data must stay valid until
// the return, as the blocks are read in place.
int32_t AudioDeviceNode::Write(const void* data, size_t size_bytes, int64_t timestamp_ms) {
  webrtc::MutexLock lock(&mutex_);
  if (!rec_is_initialized_ || !recording_ || !audio_buffer_) return -1;
  // Counted in samples across all channels. At 48000 Hz stereo it is 480 * 2 = 960, so 3840 bytes
  // hold 1920 samples and give two blocks.
  const size_t block = static_cast<size_t>(recording_frames_10ms_) * recording_channels_;
  // A rate below 100 Hz makes the block zero, and the test avoids dividing by it.
  const size_t blocks = block == 0 ? 0 : (size_bytes / 2) / block;
  // The delay is the length of the audio written plus its age. Two blocks that are 30 ms old give
  // 20 + 30 = 50, and each block of the call is delivered with that same sum. A timestamp at or
  // after the present adds nothing.
  recording_delay_ms_ = static_cast<uint32_t>(blocks * 10);
  const int64_t lag = rtc::TimeMillis() - timestamp_ms;
  if (lag >= 1) {
    NODE_LOG(LS_VERBOSE) << "diff:" << lag;
    recording_delay_ms_ += static_cast<uint32_t>(lag);
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const uint32_t frames = recording_frames_10ms_;
  for (size_t i = 0; i < blocks; ++i) {
    audio_buffer_->SetRecordedBuffer(bytes + i * block * 2, frames);
    audio_buffer_->SetVQEData(static_cast<int>(play_delay_ms_),
                              static_cast<int>(recording_delay_ms_));
    webrtc::AudioDeviceBuffer* buffer = audio_buffer_;
    // The engine's callback may call back into this node, and the mutex is not recursive. It has
    // to be locked again before the loop goes on or ends, since the MutexLock above unlocks it on
    // return.
    mutex_.Unlock();
    buffer->DeliverRecordedData();
    mutex_.Lock();
    // Recording may have stopped, or the format changed, while unlocked:
    // the rest of the data no longer fits what the engine expects.
    if (!rec_is_initialized_ || !recording_ || audio_buffer_ != buffer ||
        recording_frames_10ms_ != frames ||
        static_cast<size_t>(recording_frames_10ms_) * recording_channels_ != block) {
      break;
    }
  }
  // Reports the full size even when a tail was dropped or the loop ended early, so the result does
  // not tell how much was delivered.
  return static_cast<int32_t>(size_bytes);
}

// Sinks are called in the order they were added. Adding one twice has no further effect and still
// returns true. The pointer is not owned, so the sink must be removed or playout stopped before it
// is destroyed.
bool AudioDeviceNode::AddNodeOutPlaySink(NodeOutPlaySink* sink) {
  webrtc::MutexLock lock(&mutex_);
  if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
  return true;
}

// Sinks run under the same mutex, so once this returns no call into the removed sink is in
// progress.
void AudioDeviceNode::RemoveNodeOutPlaySink(NodeOutPlaySink* sink) {
  webrtc::MutexLock lock(&mutex_);
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

uint32_t AudioDeviceNode::recording_delay_ms() const {
  webrtc::MutexLock lock(&mutex_);
  return recording_delay_ms_;
}

// Runs one playout period and returns whether the thread should continue. Only a cleared playing_
// ends it; a missing buffer or a failed allocation leads to another try.
bool AudioDeviceNode::PlayThreadProcess() {
  mutex_.Lock();
  if (!playing_) {
    mutex_.Unlock();
    NODE_LOG(LS_ERROR) << "!playing";
    wake_.Wait(1);
    return false;
  }
  if (!audio_buffer_) {
    mutex_.Unlock();
    NODE_LOG(LS_ERROR) << "_ptrAudioBuffer is NULL";
    // The short wait keeps the loop from spinning until a buffer is attached, and playout being
    // stopped ends it early.
    wake_.Wait(1);
    return true;
  }
  if (period_start_ms_ == 0) {
    period_start_ms_ = rtc::TimeMillis();
    NODE_LOG(LS_VERBOSE) << "start time:" << period_start_ms_;
  }
  webrtc::AudioDeviceBuffer* buffer = audio_buffer_;
  // Kept in a local because SetOutFormat may change the member while the engine is filling this
  // block.
  const uint32_t frames = playout_frames_10ms_;
  mutex_.Unlock();
  buffer->RequestPlayoutData(frames);
  // If 480 stereo frames were requested and the format then became 8000 Hz mono, the current size
  // is only 160 bytes, but the block already filled needs 480 * 2 * 2 = 1920.
  mutex_.Lock();
  // The format may have changed while unlocked, and the engine filled the
  // block at the frames asked for with the channels of its moment: room for
  // either.
  if (!playing_ || !EnsurePlayoutBuffer(static_cast<size_t>(frames) * max_playout_channels_ * 2)) {
    mutex_.Unlock();
    return true;  // the next period sees the state and ends
  }
  // A count that differs from the current format, as after a change during the request, is only
  // logged. The sinks still get a block of the current size.
  const int32_t got = buffer->GetPlayoutData(playout_buffer_.get());
  if (got != static_cast<int32_t>(playout_frames_10ms_)) {
    NODE_LOG(LS_ERROR) << "play data frames:" << got
                       << " playoutBufferSizeIn10MS:" << playout_bytes_10ms_;
  }
  // The data pointer is good only during the call, as the next period overwrites the same buffer.
  for (NodeOutPlaySink* sink : sinks_) {
    sink->OnPlayoutData(playout_buffer_.get(), playout_bytes_10ms_, buffer->PlayoutChannels(),
                        buffer->PlayoutSampleRate());
  }
  const int64_t start = period_start_ms_;
  // Read after the sinks have run, so their time counts as part of the period.
  int64_t now = rtc::TimeMillis();
  const int64_t deadline = start + 10;
  const int64_t used = now - start;
  const bool early = now < deadline;
  play_delay_ms_ = early ? static_cast<uint32_t>(deadline - now) : 0;
  const uint32_t delay = play_delay_ms_;
  mutex_.Unlock();

  if (early) {
    // With 10 ms left the waits are 5, 3, 1 and 1 ms if each ends on time. The clock is read again
    // after each wait, so one that runs long shortens or ends the rest.
    while (now < deadline) {
      // Half the time left, at least a millisecond, so the wait lands near
      // the boundary without spinning. StopPlayout cuts it short.
      if (wake_.Wait(static_cast<int>((deadline - now + 1) / 2))) break;
      now = rtc::TimeMillis();
    }
    NODE_LOG(LS_VERBOSE) << "start time:" << start << " currentTime:" << now
                         << " usedTimeMillis:" << used << " sndCardPlayDelay:" << delay;
  } else {
    NODE_LOG(LS_VERBOSE) << "start time:" << start << " currentTime:" << now
                         << " usedTimeMillis:" << used;
  }
  webrtc::MutexLock lock(&mutex_);
  // A late period is not made up: the next starts now, never earlier.
  period_start_ms_ = now;
  return true;
}

}  // namespace zelk
