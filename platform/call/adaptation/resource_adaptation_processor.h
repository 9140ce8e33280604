#ifndef CALL_ADAPTATION_RESOURCE_ADAPTATION_PROCESSOR_H_
#define CALL_ADAPTATION_RESOURCE_ADAPTATION_PROCESSOR_H_

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/adaptation/resource.h"
#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_base.h"
#include "call/adaptation/video_adaptation_counters.h"
#include "call/adaptation/video_source_restrictions.h"
#include "call/adaptation/video_stream_adapter.h"

namespace webrtc {

// Listens to resources and asks the adapter to step down on overuse and up
// on underuse. A resource may only undo adaptation it is responsible for:
// the one (or one of those) that limits the stream most. Runs on the
// adaptation queue; a resource reporting from another thread is handed
// over to it.
class ResourceAdaptationProcessor : public ResourceListener,
                                    public VideoSourceRestrictionsListener {
 public:
  enum class MitigationResult {
    kNotMostLimitedResource,
    kSharedMostLimitedResource,
    kRejectedByAdapter,
    kAdaptationApplied,
  };
  struct MitigationResultAndLogMessage {
    MitigationResult result;
    std::string message;
  };

  // `queue` is where the processor runs (null: the caller's, for tests).
  ResourceAdaptationProcessor(VideoStreamAdapter* adapter, TaskQueueBase* queue);
  ~ResourceAdaptationProcessor() override;

  void AddResource(rtc::scoped_refptr<Resource> resource);
  void RemoveResource(rtc::scoped_refptr<Resource> resource);
  std::vector<rtc::scoped_refptr<Resource>> GetResources() const;

  // ResourceListener.
  void OnResourceUsageStateMeasured(rtc::scoped_refptr<Resource> resource,
                                    ResourceUsageState usage_state) override;

  // Layer data: sizes of the simulcast layers (lowest first), which ones
  // are in use, and a layer being moved to. Kept for the layer rules.
  void SetLayerPixels(std::vector<int> layer_pixels);
  void SetLayerTarget(int layer_index, int target_pixels);
  int GetLayerIndex() const { return layer_index_; }
  const std::vector<int>& layer_pixels() const { return layer_pixels_; }
  int layer_target_pixels() const { return layer_target_pixels_; }
  // Moves the stream one step towards the pending layer target from a frame
  // of `pixels`: once there, clears the target and tells the adapter's
  // layer observer (layer index, `usage`). Nothing without a target.
  void AdaptToLayer(int pixels, int reason, int usage);

  // What the last signal led to (for tests and logs).
  const MitigationResultAndLogMessage& last_result() const { return last_result_; }

 private:
  // VideoSourceRestrictionsListener: keeps limitations in step when the
  // restrictions are cleared from outside.
  void OnVideoSourceRestrictionsUpdated(VideoSourceRestrictions restrictions,
                                        const VideoAdaptationCounters& counters,
                                        rtc::scoped_refptr<Resource> reason,
                                        int usage_state) override;

  void HandleUsage(rtc::scoped_refptr<Resource> resource, ResourceUsageState usage_state);
  MitigationResultAndLogMessage OnResourceOveruse(rtc::scoped_refptr<Resource> resource,
                                                  int usage_state);
  MitigationResultAndLogMessage OnResourceUnderuse(rtc::scoped_refptr<Resource> resource,
                                                   int usage_state);
  // The largest total of adaptations any resource caused, and which
  // resources caused it.
  std::pair<std::vector<rtc::scoped_refptr<Resource>>, VideoAdaptationCounters>
  FindMostLimitedResources() const;
  void UpdateResourceLimitations(rtc::scoped_refptr<Resource> resource,
                                 const VideoAdaptationCounters& counters);
  bool IsRegistered(const rtc::scoped_refptr<Resource>& resource) const;
  // The adaptation's target pixels, else its maximum pixels; 0 for none.
  static int PixelsOf(const Adaptation& adaptation);

  VideoStreamAdapter* const adapter_;
  TaskQueueBase* const queue_;
  // Set false at destruction so hand-overs still in flight do nothing.
  std::shared_ptr<bool> alive_;
  std::vector<rtc::scoped_refptr<Resource>> resources_;
  std::map<Resource*, VideoAdaptationCounters> limitations_;
  MitigationResultAndLogMessage last_result_{MitigationResult::kRejectedByAdapter, ""};

  std::vector<int> layer_pixels_;
  int layer_index_ = 1;
  int layer_target_pixels_ = -1;
};

}  // namespace webrtc

#endif  // CALL_ADAPTATION_RESOURCE_ADAPTATION_PROCESSOR_H_
