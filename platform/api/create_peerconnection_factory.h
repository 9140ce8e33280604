#ifndef API_CREATE_PEERCONNECTION_FACTORY_H_
#define API_CREATE_PEERCONNECTION_FACTORY_H_

#include <memory>

#include "api/audio/audio_frame_processor.h"
#include "api/audio/audio_mixer.h"
#include "api/audio/audio_processing.h"
#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/peer_connection_interface.h"
#include "api/scoped_refptr.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "media/engine/audio_effecter.h"
#include "media/engine/media_player_mgr.h"
#include "modules/audio_device/include/audio_device.h"

namespace rtc {
class Thread;
}  // namespace rtc

namespace webrtc {

// A factory with the usual dependencies: the default task queue factory,
// the call factory, an event-log factory over that task queue factory and
// field trials read from the installed field-trial text; a media engine made
// from the module, the codec factories, the mixer, the audio processing,
// the audio frame processor, the field trials and, after them, the audio
// effecter and the media-player manager. Null threads are made by the
// factory; any other input may be null. The frame processor is not owned
// and must outlive the factory.
rtc::scoped_refptr<PeerConnectionFactoryInterface> CreatePeerConnectionFactory(
    rtc::Thread* network_thread, rtc::Thread* worker_thread, rtc::Thread* signaling_thread,
    rtc::scoped_refptr<AudioDeviceModule> default_adm,
    rtc::scoped_refptr<AudioEncoderFactory> audio_encoder_factory,
    rtc::scoped_refptr<AudioDecoderFactory> audio_decoder_factory,
    std::unique_ptr<VideoEncoderFactory> video_encoder_factory,
    std::unique_ptr<VideoDecoderFactory> video_decoder_factory,
    rtc::scoped_refptr<AudioMixer> audio_mixer,
    rtc::scoped_refptr<AudioProcessing> audio_processing,
    rtc::scoped_refptr<AudioEffecter> audio_effecter,
    rtc::scoped_refptr<MediaPlayerMgr> media_player_mgr,
    AudioFrameProcessor* audio_frame_processor);

}  // namespace webrtc

#endif  // API_CREATE_PEERCONNECTION_FACTORY_H_
