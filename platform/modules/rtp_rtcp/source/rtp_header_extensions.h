#ifndef MODULES_RTP_RTCP_SOURCE_RTP_HEADER_EXTENSIONS_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_HEADER_EXTENSIONS_H_

// Every header extension value we write and read. Each class gives kId,
// Uri(), value_type, Parse, ValueSize and Write for RtpPacket's templates.

#include "modules/rtp_rtcp/source/absolute_send_time.h"
#include "modules/rtp_rtcp/source/audio_level.h"
#include "modules/rtp_rtcp/source/audio_retransmit_extension.h"
#include "modules/rtp_rtcp/source/frame_marking_extension.h"
#include "modules/rtp_rtcp/source/playout_delay_limits.h"
#include "modules/rtp_rtcp/source/rtp_stream_id_extensions.h"
#include "modules/rtp_rtcp/source/transmission_offset.h"
#include "modules/rtp_rtcp/source/transport_sequence_number.h"
#include "modules/rtp_rtcp/source/video_content_type_extension.h"
#include "modules/rtp_rtcp/source/video_orientation.h"
#include "modules/rtp_rtcp/source/video_timing_extension.h"

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_HEADER_EXTENSIONS_H_
