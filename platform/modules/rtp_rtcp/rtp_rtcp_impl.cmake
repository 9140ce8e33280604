# The per-stream RTP/RTCP module: RTP sender, history and egress with the
# RTCP sender and receiver, as audio and video streams use it.
set(_impl ${CMAKE_CURRENT_SOURCE_DIR}/source)

zelk_library(rtp_rtcp_impl
  SOURCES ${_impl}/rtp_rtcp_impl.cc
  DEPS rtcp rtp_sender pacing rtp_rtcp rtc_base)

zelk_test(rtp_rtcp_impl_unittests
  SOURCES ${_impl}/rtp_rtcp_impl_unittest.cc
  DEPS rtp_rtcp_impl simulated_network)
