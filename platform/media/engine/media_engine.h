#ifndef MEDIA_ENGINE_MEDIA_ENGINE_H_
#define MEDIA_ENGINE_MEDIA_ENGINE_H_

#include <memory>

#include "media/engine/media_engine_dependencies.h"

namespace cricket {

// The media side of a peer-connection factory, made from its dependencies
// and driven on the worker thread. The voice and video engines take over
// the dependencies as they come; until then the engine keeps them for
// whoever asks.
class MediaEngineInterface {
 public:
  virtual ~MediaEngineInterface() = default;

  // On the worker thread, once, before any use.
  virtual bool Init() = 0;
  virtual const MediaEngineDependencies& dependencies() const = 0;
};

std::unique_ptr<MediaEngineInterface> CreateMediaEngine(MediaEngineDependencies dependencies);

}  // namespace cricket

#endif  // MEDIA_ENGINE_MEDIA_ENGINE_H_
