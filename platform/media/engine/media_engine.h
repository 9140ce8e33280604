#ifndef MEDIA_ENGINE_MEDIA_ENGINE_H_
#define MEDIA_ENGINE_MEDIA_ENGINE_H_

#include <memory>

#include "media/base/media_engine_interfaces.h"
#include "media/engine/media_engine_dependencies.h"

namespace cricket {

// The media side of a peer-connection factory, made from its dependencies
// and driven on the worker thread: the voice and the video engine, each
// built in Init from what it needs of the dependencies. An engine whose
// code is not part of this build stays null; the dependencies it would
// have taken stay available to whoever asks.
class MediaEngineInterface {
 public:
  virtual ~MediaEngineInterface() = default;

  // On the worker thread, once, before any use.
  virtual bool Init() = 0;
  virtual const MediaEngineDependencies& dependencies() const = 0;
  // Null before Init, or when this build has no such engine.
  virtual VoiceEngineInterface* voice() = 0;
  virtual VideoEngineInterface* video() = 0;
};

std::unique_ptr<MediaEngineInterface> CreateMediaEngine(MediaEngineDependencies dependencies);

}  // namespace cricket

#endif  // MEDIA_ENGINE_MEDIA_ENGINE_H_
