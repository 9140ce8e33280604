# Receive statistics and the RTCP reports built from them: sender and
# receiver reports, SDES, feedback on request, RTT from LSR/DLSR.
set(_rtcp ${CMAKE_CURRENT_SOURCE_DIR}/source)

zelk_library(rtcp
  SOURCES
    ${_rtcp}/receive_statistics_impl.cc
    ${_rtcp}/rtcp_receiver.cc
    ${_rtcp}/rtcp_sender.cc
  DEPS rtp_rtcp rtc_base)

zelk_test(rtcp_unittests
  SOURCES
    ${_rtcp}/receive_statistics_impl_unittest.cc
    ${_rtcp}/rtcp_receiver_unittest.cc
    ${_rtcp}/rtcp_sender_unittest.cc
  DEPS rtcp simulated_network)

# A libFuzzer target for the receiver and the statistics, seeded from the
# compound parser's corpus.
if(ZELK_FUZZ)
  zelk_fuzzer(rtcp_receiver_fuzzer SOURCES ${_rtcp}/rtcp_receiver_fuzzer.cc DEPS rtcp
    SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus/rtcp_compound_fuzzer)
endif()
