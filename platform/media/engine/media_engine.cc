#include "media/engine/media_engine.h"

namespace cricket {

namespace {

class DependencyMediaEngine : public MediaEngineInterface {
 public:
  explicit DependencyMediaEngine(MediaEngineDependencies deps) : deps_(std::move(deps)) {}

  bool Init() override {
    if (initialized_) return true;
    initialized_ = true;
    return !deps_.adm || deps_.adm->Initialized() || deps_.adm->Init() == 0;
  }
  const MediaEngineDependencies& dependencies() const override { return deps_; }

 private:
  MediaEngineDependencies deps_;
  bool initialized_ = false;
};

}  // namespace

std::unique_ptr<MediaEngineInterface> CreateMediaEngine(MediaEngineDependencies dependencies) {
  return std::make_unique<DependencyMediaEngine>(std::move(dependencies));
}

}  // namespace cricket
