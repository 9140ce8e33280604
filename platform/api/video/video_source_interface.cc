#include "api/video/video_source_interface.h"

namespace rtc {

VideoSinkWants::VideoSinkWants() = default;
VideoSinkWants::VideoSinkWants(const VideoSinkWants&) = default;
VideoSinkWants& VideoSinkWants::operator=(const VideoSinkWants&) = default;
VideoSinkWants::~VideoSinkWants() = default;

}  // namespace rtc
