/*
 * Moves audio between the device callbacks and the engine in 10 ms blocks of interleaved 16-bit
 * samples. A recorded block enters through RecordedDataIsAvailable, is converted and processed
 * there, and reaches the senders in SendProcessedData, either directly or by way of the frame
 * processor's sink. Playout runs the other way: a device request makes the mixer produce a block,
 * which is converted into the caller's buffer. capture_lock_ guards the send settings, the sender
 * list and the statistics; the resamplers, the capture timestamp and the playout frames have no
 * lock and rely on one thread per direction.
 */
#include "audio/audio_transport_impl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "audio/remix_resample.h"
#include "modules/audio_device/audio_device_report.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

// Returns the largest magnitude in the block across its channels, or 0 for a muted frame. Samples
// are widened to int before abs because -32768 has no positive int16_t counterpart: it becomes
// 32768 and is then clamped to 32767.
int16_t PeakLevel(const AudioFrame& frame) {
  if (frame.muted()) return 0;
  const int16_t* data = frame.data();
  int peak = 0;
  for (size_t i = 0; i < frame.total_samples(); ++i) peak = std::max(peak, std::abs(int{data[i]}));
  return static_cast<int16_t>(std::min(peak, 32767));
}

// The remainder test matters because the division truncates: 44100 Hz gives exactly 441 frames and
// passes, while 11025 Hz has no whole number of frames in 10 ms and is refused whatever the count.
bool IsTenMsBlock(size_t frames, uint32_t rate) {
  return rate >= 8000 && rate % 100 == 0 && frames == rate / 100;
}

}  // namespace

AudioTransportImpl::AudioTransportImpl(AudioMixer* mixer, AudioProcessing* audio_processing,
                                       AudioFrameProcessor* frame_processor)
    : mixer_(mixer), audio_processing_(audio_processing), frame_processor_(frame_processor) {
  if (frame_processor_ != nullptr) {
    frame_processor_->SetSink(
        [this](std::unique_ptr<AudioFrame> frame) { SendProcessedData(std::move(frame)); });
  }
}

AudioTransportImpl::~AudioTransportImpl() {
  // The sink captured `this`, and the processor outlives this object, so the callback has to be
  // cleared before the members go away.
  if (frame_processor_ != nullptr) frame_processor_->SetSink(nullptr);
}

int32_t AudioTransportImpl::RecordedDataIsAvailable(
    const void* audio_data, size_t number_of_frames, size_t bytes_per_sample,
    size_t number_of_channels, uint32_t sample_rate, uint32_t audio_delay_milliseconds,
    int32_t /*clock_drift*/, uint32_t volume, bool /*key_pressed*/,
    uint32_t& new_mic_volume) {  // NOLINT
  // Set before any check, so that a refused block, or one without audio processing, hands the
  // caller its own volume back.
  new_mic_volume = volume;
  // bytes_per_sample covers one sample of every channel together, so 16-bit stereo must pass 4
  // here, not 2.
  if (audio_data == nullptr || number_of_channels == 0 ||
      bytes_per_sample != sizeof(int16_t) * number_of_channels ||
      !IsTenMsBlock(number_of_frames, sample_rate) ||
      number_of_frames * number_of_channels > AudioFrame::kMaxDataSizeSamples) {
    RTC_LOG(LS_ERROR) << "Recorded block refused: " << number_of_frames << " frames of "
                      << number_of_channels << " channels at " << sample_rate << " Hz";
    return -1;
  }
  int send_rate;
  size_t send_channels;
  bool swap;
  {
    // The settings are copied out so the lock is free during conversion and processing. It must
    // also be free when the frame processor is called: one that calls its sink from inside Process
    // re-enters SendProcessedData, which takes this non-recursive lock again.
    MutexLock lock(&capture_lock_);
    send_rate = send_sample_rate_hz_;
    send_channels = send_num_channels_;
    swap = swap_stereo_channels_;
  }
  // Never upsample the capture: processing and encoding at a higher rate
  // than the device gives adds nothing.
  send_rate = std::min<int>(send_rate, static_cast<int>(sample_rate));
  // Processing runs at its native rates only: the highest one not above.
  for (int native : {48000, 32000, 16000, 8000}) {
    // Rates are tried from the top, so the first that fits is the highest. With 48000 asked for
    // and a 44100 Hz device, send_rate is 44100 at this point and lands on 32000.
    if (native <= send_rate) {
      send_rate = native;
      break;
    }
  }
  // Channels are capped like the rate: a mono device stays mono even when stereo is asked for, and
  // the swap below is then skipped.
  send_channels = std::min(send_channels, number_of_channels);

  auto frame = std::make_unique<AudioFrame>();
  // capture_resampler_ is a member because it carries filter state from one block to the next; a
  // fresh one per block would break the signal at block borders.
  if (!voe::RemixAndResample(static_cast<const int16_t*>(audio_data), number_of_frames, number_of_channels,
             static_cast<int>(sample_rate), send_rate, send_channels, &capture_resampler_,
             frame.get())) {
    RTC_LOG(LS_ERROR) << "Recorded block could not be converted to " << send_rate << " Hz, "
                      << send_channels << " channels";
    return -1;
  }
  if (swap && send_channels == 2) {
    int16_t* data = frame->mutable_data();
    for (size_t i = 0; i + 1 < frame->total_samples(); i += 2) std::swap(data[i], data[i + 1]);
  }
  if (audio_processing_ != nullptr) {
    const StreamConfig config(send_rate, send_channels);
    // Delay and analog level describe the block about to be processed, so both are set before
    // ProcessStream, which works in place on the frame.
    audio_processing_->set_stream_delay_ms(static_cast<int>(audio_delay_milliseconds));
    audio_processing_->set_stream_analog_level(static_cast<int>(volume));
    int16_t* data = frame->mutable_data();
    const int err = audio_processing_->ProcessStream(data, config, config, data);
    // An error here does not drop the block: it is logged and the frame still goes on to the
    // senders.
    if (err != AudioProcessing::kNoError && err != AudioProcessing::kBadStreamParameterWarning)
      RTC_LOG(LS_WARNING) << "Capture processing failed: " << err;
    const int recommended = audio_processing_->recommended_stream_analog_level();
    // A recommendation of 0 is not passed on, so new_mic_volume keeps the volume the device
    // reported.
    if (recommended > 0) new_mic_volume = static_cast<uint32_t>(recommended);
  }
  // Counts samples per channel at the converted rate, so a 16000 Hz block advances it by 160.
  // Refused blocks leave it alone, and the unsigned counter wraps around on overflow.
  frame->timestamp_ = capture_timestamp_;
  capture_timestamp_ += static_cast<uint32_t>(frame->samples_per_channel());
  frame->speech_type_ = AudioFrame::kNormalSpeech;
  frame->vad_activity_ = AudioFrame::kVadUnknown;

  if (frame_processor_ != nullptr) {
    frame_processor_->Process(std::move(frame));
  } else {
    SendProcessedData(std::move(frame));
  }
  return 0;
}

// Runs inside RecordedDataIsAvailable, or wherever the frame processor calls its sink. The lock is
// held through the SendAudioData calls, so a sender must not call back into a method here that
// takes it.
void AudioTransportImpl::SendProcessedData(std::unique_ptr<AudioFrame> frame) {
  if (frame == nullptr) return;
  MutexLock lock(&capture_lock_);
  ++captured_blocks_;
  // Measured after audio processing and the frame processor, and updated even when there are no
  // senders.
  capture_level_ = PeakLevel(*frame);
  // Needed before back() below, which is undefined on an empty vector.
  if (senders_.empty()) return;
  for (size_t i = 0; i + 1 < senders_.size(); ++i) {
    auto copy = std::make_unique<AudioFrame>();
    copy->CopyFrom(*frame);
    senders_[i]->SendAudioData(std::move(copy));
  }
  senders_.back()->SendAudioData(std::move(frame));
}

int32_t AudioTransportImpl::NeedMorePlayData(size_t nSamples, size_t nBytesPerSample,
                                             size_t nChannels, uint32_t samplesPerSec,
                                             void* audioSamples,
                                             size_t& nSamplesOut,  // NOLINT
                                             int64_t* elapsed_time_ms, int64_t* ntp_time_ms) {
  // Cleared first, so a refused request reports no samples written.
  nSamplesOut = 0;
  if (audioSamples == nullptr || nChannels == 0 || nChannels > 8 ||
      nBytesPerSample != sizeof(int16_t) * nChannels || !IsTenMsBlock(nSamples, samplesPerSec) ||
      nSamples * nChannels > AudioFrame::kMaxDataSizeSamples) {
    RTC_LOG(LS_ERROR) << "Playout request refused: " << nSamples << " frames of " << nChannels
                      << " channels at " << samplesPerSec << " Hz";
    return -1;
  }
  mixer_->Mix(nChannels, &mixed_frame_);
  if (elapsed_time_ms != nullptr) *elapsed_time_ms = mixed_frame_.elapsed_time_ms_;
  if (ntp_time_ms != nullptr) *ntp_time_ms = mixed_frame_.ntp_time_ms_;

  if (audio_processing_ != nullptr) {
    // The echo reference is the playout as mixed, before any device
    // resampling.
    const StreamConfig config(mixed_frame_.sample_rate_hz(), mixed_frame_.num_channels());
    int16_t* data = mixed_frame_.mutable_data();
    // Source and destination are the same buffer, so whatever is written back here is also what
    // gets converted for the device. A failure is logged and playout goes on.
    const int err = audio_processing_->ProcessReverseStream(data, config, config, data);
    if (err != AudioProcessing::kNoError)
      RTC_LOG(LS_VERBOSE) << "Render processing failed: " << err;
  }
  int16_t* out = static_cast<int16_t*>(audioSamples);
  if (!voe::RemixAndResample(mixed_frame_.data(), mixed_frame_.samples_per_channel(), mixed_frame_.num_channels(),
             mixed_frame_.sample_rate_hz(), static_cast<int>(samplesPerSec), nChannels,
             &render_resampler_, &render_frame_)) {
    // A failed conversion plays as one block of silence and still counts as a full block, so the
    // device keeps its pace.
    std::memset(out, 0, nSamples * nChannels * sizeof(int16_t));
    nSamplesOut = nSamples;
    return 0;
  }
  // The size matches what the resampler produced because the request was checked to be exactly 10
  // ms at samplesPerSec.
  std::memcpy(out, render_frame_.data(), nSamples * nChannels * sizeof(int16_t));
  nSamplesOut = nSamples;
  return 0;
}

// Pull variant of playout with no return value: a refused request leaves the buffer and both time
// outputs untouched. It shares mixed_frame_, render_frame_ and render_resampler_ with
// NeedMorePlayData, so the two must not run at the same time.
void AudioTransportImpl::PullRenderData(int bits_per_sample, int sample_rate,
                                        size_t number_of_channels, size_t number_of_frames,
                                        void* audio_data, int64_t* elapsed_time_ms,
                                        int64_t* ntp_time_ms) {
  // The sign is tested before the cast, since a negative rate would turn into a huge unsigned one.
  if (bits_per_sample != 16 || audio_data == nullptr || sample_rate <= 0 ||
      number_of_channels == 0 || number_of_channels > 8 ||
      !IsTenMsBlock(number_of_frames, static_cast<uint32_t>(sample_rate)))
    return;
  mixer_->Mix(number_of_channels, &mixed_frame_);
  if (elapsed_time_ms != nullptr) *elapsed_time_ms = mixed_frame_.elapsed_time_ms_;
  if (ntp_time_ms != nullptr) *ntp_time_ms = mixed_frame_.ntp_time_ms_;
  int16_t* out = static_cast<int16_t*>(audio_data);
  if (!voe::RemixAndResample(mixed_frame_.data(), mixed_frame_.samples_per_channel(), mixed_frame_.num_channels(),
             mixed_frame_.sample_rate_hz(), sample_rate, number_of_channels, &render_resampler_,
             &render_frame_)) {
    std::memset(out, 0, number_of_frames * number_of_channels * sizeof(int16_t));
    return;
  }
  std::memcpy(out, render_frame_.data(), number_of_frames * number_of_channels * sizeof(int16_t));
}

void AudioTransportImpl::UpdateAudioSenders(std::vector<AudioSender*> senders,
                                            int send_sample_rate_hz, size_t send_num_channels) {
  // List and format change under one lock. Delivery holds the same lock, so once this returns, a
  // sender left out of the new list gets no further blocks; until then its pointer must stay
  // valid.
  MutexLock lock(&capture_lock_);
  senders_ = std::move(senders);
  send_sample_rate_hz_ = send_sample_rate_hz;
  send_num_channels_ = send_num_channels;
  ADM_REPORT(LS_INFO) << "send_rate: " << send_sample_rate_hz << ", send_channel: "
                      << send_num_channels;
}

void AudioTransportImpl::SetStereoChannelSwapping(bool enable) {
  MutexLock lock(&capture_lock_);
  swap_stereo_channels_ = enable;
}

size_t AudioTransportImpl::captured_blocks() const {
  MutexLock lock(&capture_lock_);
  return captured_blocks_;
}

int16_t AudioTransportImpl::capture_level() const {
  MutexLock lock(&capture_lock_);
  return capture_level_;
}

}  // namespace webrtc
