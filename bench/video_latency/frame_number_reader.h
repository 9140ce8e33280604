#ifndef BENCH_VIDEO_LATENCY_FRAME_NUMBER_READER_H_
#define BENCH_VIDEO_LATENCY_FRAME_NUMBER_READER_H_

#include "api/video/video_frame_buffer.h"

namespace bench {

// Reads the frame number the test pattern spells in its bottom stripe (16
// blocks across, least significant bit first, dark 0 and light 1) from a
// picture at any scale; -1 when a block is too close to mid-grey to tell.
int ReadFrameNumber(const webrtc::I420BufferInterface& frame);

}  // namespace bench

#endif  // BENCH_VIDEO_LATENCY_FRAME_NUMBER_READER_H_
