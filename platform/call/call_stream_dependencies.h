#ifndef CALL_CALL_STREAM_DEPENDENCIES_H_
#define CALL_CALL_STREAM_DEPENDENCIES_H_

#include "api/call/transport.h"
#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/transport/webrtc_key_value_config.h"
#include "call/rtp_stream_receiver_controller.h"
#include "call/rtp_transport_controller_send_interface.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/thread.h"

namespace webrtc {

// What the Call hands every stream it constructs. Nothing here is owned by
// the stream; everything outlives it. The Call itself feeds every incoming
// RTP packet to the receive-side estimator, so streams need not.
struct CallStreamDependencies {
  TaskQueueFactory* task_queue_factory = nullptr;
  rtc::Thread* worker_thread = nullptr;
  RtpTransportControllerSendInterface* transport = nullptr;
  RtpStreamReceiverControllerInterface* receive_controller = nullptr;
  const WebRtcKeyValueConfig* trials = nullptr;  // may be null
  // The pre-encoded media hooks the Call was given for streams of this
  // kind (video send streams get two); null when none.
  rtc::scoped_refptr<rtc::RefCountInterface> custom_encoded_data;
  rtc::scoped_refptr<rtc::RefCountInterface> custom_encoded_data_second;
};

}  // namespace webrtc

#endif  // CALL_CALL_STREAM_DEPENDENCIES_H_
