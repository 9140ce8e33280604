#ifndef PC_SDP_TEST_DATA_H_
#define PC_SDP_TEST_DATA_H_

// Sample descriptions shared by the SDP tests. Lines are joined with CRLF
// by the tests.

namespace webrtc {
namespace sdp_test {

// An offer as the engine sends it after its rewriting: audio, simulcast
// video and a data channel; extra attributes, b=AS right after the m= line
// and a trailing ';' left in an fmtp line.
extern const char* const kRewrittenOffer[];
// An answer from a peer that lists its candidates.
extern const char* const kAnswerWithCandidates[];
// A Plan B section with SSRC-level msid and an FID group.
extern const char* const kPlanBOffer[];

}  // namespace sdp_test
}  // namespace webrtc

#endif  // PC_SDP_TEST_DATA_H_
