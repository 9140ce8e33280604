# The generic RTP send path: sequence numbers, header extensions, the FEC
# slot, NACK answers with RTX, padding, and the egress after the pacer.
set(_snd ${CMAKE_CURRENT_SOURCE_DIR}/source)

zelk_library(rtp_sender
  SOURCES
    ${_snd}/rtp_sender.cc
    ${_snd}/rtp_sender_egress.cc
    ${_snd}/rtp_sender_rate_limiter.cc
    ${_snd}/rtp_sequence_number_map.cc
  DEPS rtp_rtcp rtc_base)

zelk_test(rtp_sender_unittests
  SOURCES
    ${_snd}/rtp_sender_unittest.cc
    ${_snd}/rtp_sender_egress_unittest.cc
    ${_snd}/rtp_sender_rate_limiter_unittest.cc
    ${_snd}/rtp_sequence_number_map_unittest.cc
  DEPS rtp_sender simulated_network)
