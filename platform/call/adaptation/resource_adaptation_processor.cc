#include "call/adaptation/resource_adaptation_processor.h"

#include <algorithm>

#include "rtc_base/logging.h"

namespace webrtc {

ResourceAdaptationProcessor::ResourceAdaptationProcessor(VideoStreamAdapter* adapter,
                                                         TaskQueueBase* queue)
    : adapter_(adapter), queue_(queue), alive_(std::make_shared<bool>(true)) {
  adapter_->AddRestrictionsListener(this);
}

ResourceAdaptationProcessor::~ResourceAdaptationProcessor() {
  *alive_ = false;
  adapter_->RemoveRestrictionsListener(this);
  for (const auto& resource : resources_) resource->SetResourceListener(nullptr);
}

void ResourceAdaptationProcessor::AddResource(rtc::scoped_refptr<Resource> resource) {
  if (!resource || IsRegistered(resource)) return;
  resources_.push_back(resource);
  resource->SetResourceListener(this);
  RTC_LOG(LS_INFO) << "Registered resource \"" << resource->Name() << "\".";
}

void ResourceAdaptationProcessor::RemoveResource(rtc::scoped_refptr<Resource> resource) {
  auto it = std::find(resources_.begin(), resources_.end(), resource);
  if (it == resources_.end()) return;
  resource->SetResourceListener(nullptr);
  resources_.erase(it);
  limitations_.erase(resource.get());
}

std::vector<rtc::scoped_refptr<Resource>> ResourceAdaptationProcessor::GetResources() const {
  return resources_;
}

bool ResourceAdaptationProcessor::IsRegistered(const rtc::scoped_refptr<Resource>& resource) const {
  return std::find(resources_.begin(), resources_.end(), resource) != resources_.end();
}

void ResourceAdaptationProcessor::OnResourceUsageStateMeasured(
    rtc::scoped_refptr<Resource> resource, ResourceUsageState usage_state) {
  if (queue_ && !queue_->IsCurrent()) {
    std::shared_ptr<bool> alive = alive_;
    queue_->PostTask(ToQueuedTask([this, alive, resource, usage_state] {
      if (*alive) HandleUsage(resource, usage_state);
    }));
    return;
  }
  HandleUsage(std::move(resource), usage_state);
}

void ResourceAdaptationProcessor::HandleUsage(rtc::scoped_refptr<Resource> resource,
                                              ResourceUsageState usage_state) {
  // A resource removed while its signal was in flight has no say.
  if (!resource || !IsRegistered(resource)) {
    RTC_LOG(LS_INFO) << "Ignoring signal from removed resource.";
    return;
  }
  // While the stream moves to a target layer every other step waits.
  if (layer_target_pixels_ > 0) return;
  const int state = static_cast<int>(usage_state);
  if (IsUnderuse(usage_state)) {
    last_result_ = OnResourceUnderuse(resource, state);
  } else if (IsOveruse(usage_state)) {
    last_result_ = OnResourceOveruse(resource, state);
  } else {
    return;
  }
  RTC_LOG(LS_INFO) << "Resource \"" << resource->Name() << "\" signalled "
                   << ResourceUsageStateToString(usage_state) << ". " << last_result_.message;
}

ResourceAdaptationProcessor::MitigationResultAndLogMessage
ResourceAdaptationProcessor::OnResourceOveruse(rtc::scoped_refptr<Resource> resource,
                                               int usage_state) {
  Adaptation adaptation = adapter_->GetAdaptationDown(usage_state);
  if (adaptation.status() == Adaptation::Status::kLimitReached) {
    // This resource is now as limited as the stream can be made.
    UpdateResourceLimitations(resource, adapter_->adaptation_counters());
  }
  if (adaptation.status() != Adaptation::Status::kValid) {
    return {MitigationResult::kRejectedByAdapter,
            std::string("Not adapting down because VideoStreamAdapter returned ") +
                Adaptation::StatusToString(adaptation.status())};
  }
  // Rather than scale the top layer down to the size of the one below it,
  // close it: the lower layer already carries that picture.
  const int pixels = PixelsOf(adaptation);
  if (pixels != 0 && !layer_pixels_.empty() && layer_index_ > 1 &&
      layer_index_ - 2 < static_cast<int>(layer_pixels_.size()) &&
      layer_pixels_[layer_index_ - 2] >= VideoStreamAdapter::RoundToStandardPixels(pixels)) {
    SetLayerTarget(layer_index_ - 1, -1);
    if (adapter_->layer_observer() != nullptr)
      adapter_->layer_observer()->OnLayerClosed(layer_index_, 1);
    return {MitigationResult::kRejectedByAdapter,
            std::string("Down, Close Curr layer.") +
                Adaptation::StatusToString(adaptation.status())};
  }
  UpdateResourceLimitations(resource, adaptation.counters());
  adapter_->ApplyAdaptation(adaptation, resource, usage_state);
  return {MitigationResult::kAdaptationApplied,
          "Adapted down successfully. Unfiltered adaptations: " +
              adapter_->adaptation_counters().ToString()};
}

ResourceAdaptationProcessor::MitigationResultAndLogMessage
ResourceAdaptationProcessor::OnResourceUnderuse(rtc::scoped_refptr<Resource> resource,
                                                int usage_state) {
  Adaptation adaptation = adapter_->GetAdaptationUp(usage_state);
  if (adaptation.status() != Adaptation::Status::kValid) {
    return {MitigationResult::kRejectedByAdapter,
            std::string("Not adapting up because VideoStreamAdapter returned ") +
                Adaptation::StatusToString(adaptation.status())};
  }
  auto most_limited = FindMostLimitedResources();
  const auto& limited = most_limited.first;
  const bool is_most_limited = std::find(limited.begin(), limited.end(), resource) != limited.end();
  if (!is_most_limited) {
    return {MitigationResult::kNotMostLimitedResource,
            "Resource \"" + resource->Name() + "\" was not the most limited resource."};
  }
  if (limited.size() > 1) {
    // Another resource holds the stream at the same level: this one lets
    // go of its share, but the stream stays until the other agrees.
    UpdateResourceLimitations(resource, adaptation.counters());
    return {MitigationResult::kSharedMostLimitedResource,
            "Resource \"" + resource->Name() + "\" was not the only most limited resource."};
  }
  // Never above the layers in use: the closed layer comes back through the
  // layer switch, not by scaling this one up.
  const int pixels = PixelsOf(adaptation);
  if (pixels != 0 && !layer_pixels_.empty() && layer_index_ >= 1 &&
      layer_index_ - 1 < static_cast<int>(layer_pixels_.size()) &&
      layer_pixels_[layer_index_ - 1] < VideoStreamAdapter::RoundToStandardPixels(pixels)) {
    return {MitigationResult::kNotMostLimitedResource, "Resource \"\" layer max."};
  }
  UpdateResourceLimitations(resource, adaptation.counters());
  adapter_->ApplyAdaptation(adaptation, resource, usage_state);
  return {MitigationResult::kAdaptationApplied,
          "Adapted up successfully. Unfiltered adaptations: " +
              adapter_->adaptation_counters().ToString()};
}

std::pair<std::vector<rtc::scoped_refptr<Resource>>, VideoAdaptationCounters>
ResourceAdaptationProcessor::FindMostLimitedResources() const {
  std::vector<rtc::scoped_refptr<Resource>> most_limited;
  VideoAdaptationCounters most;
  for (const auto& resource : resources_) {
    auto it = limitations_.find(resource.get());
    if (it == limitations_.end() || it->second.Total() == 0) continue;
    if (it->second.Total() > most.Total()) {
      most = it->second;
      most_limited.clear();
      most_limited.push_back(resource);
    } else if (it->second.Total() == most.Total()) {
      most_limited.push_back(resource);
    }
  }
  return {most_limited, most};
}

void ResourceAdaptationProcessor::UpdateResourceLimitations(
    rtc::scoped_refptr<Resource> resource, const VideoAdaptationCounters& counters) {
  limitations_[resource.get()] = counters;
}

void ResourceAdaptationProcessor::OnVideoSourceRestrictionsUpdated(
    VideoSourceRestrictions /*restrictions*/, const VideoAdaptationCounters& counters,
    rtc::scoped_refptr<Resource> reason, int /*usage_state*/) {
  // Restrictions cleared by a preference change free every resource.
  if (!reason && counters.Total() == 0) limitations_.clear();
}

void ResourceAdaptationProcessor::SetLayerPixels(std::vector<int> layer_pixels) {
  layer_pixels_ = std::move(layer_pixels);
  layer_index_ = std::max<int>(1, static_cast<int>(layer_pixels_.size()));
}

void ResourceAdaptationProcessor::SetLayerTarget(int layer_index, int target_pixels) {
  layer_index_ = layer_index;
  layer_target_pixels_ = target_pixels;
}

int ResourceAdaptationProcessor::PixelsOf(const Adaptation& adaptation) {
  const VideoSourceRestrictions& r = adaptation.restrictions();
  if (r.target_pixels_per_frame()) return static_cast<int>(*r.target_pixels_per_frame());
  if (r.max_pixels_per_frame()) return static_cast<int>(*r.max_pixels_per_frame());
  return 0;
}

void ResourceAdaptationProcessor::AdaptToLayer(int pixels, int /*reason*/, int usage) {
  if (layer_target_pixels_ < 1 || pixels < 1) return;
  const int rounded = VideoStreamAdapter::RoundToStandardPixels(pixels);
  if (rounded == layer_target_pixels_) {
    layer_target_pixels_ = -1;
    if (adapter_->layer_observer() != nullptr)
      adapter_->layer_observer()->OnLayerClosed(layer_index_, usage);
    return;
  }
  // One step per call; the source must deliver it before the next.
  const int state = layer_target_pixels_ < rounded ? 1 : 2;
  Adaptation adaptation =
      state == 1 ? adapter_->GetAdaptationDown(state) : adapter_->GetAdaptationUp(state);
  if (adaptation.status() != Adaptation::Status::kValid) return;
  adapter_->ApplyAdaptation(adaptation, nullptr, state);
}

}  // namespace webrtc
