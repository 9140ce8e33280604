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

# A libFuzzer target for the receiver and the statistics (clang only).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND TARGET rtp_rtcp_fuzzing)
  add_library(rtcp_fuzzing STATIC
    ${_rtcp}/receive_statistics_impl.cc
    ${_rtcp}/rtcp_receiver.cc
    ${_rtcp}/rtcp_sender.cc)
  target_compile_options(rtcp_fuzzing PRIVATE -fsanitize=fuzzer-no-link)
  target_link_libraries(rtcp_fuzzing PUBLIC rtp_rtcp_fuzzing)
  add_executable(rtcp_receiver_fuzzer ${_rtcp}/rtcp_receiver_fuzzer.cc)
  target_compile_options(rtcp_receiver_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(rtcp_receiver_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(rtcp_receiver_fuzzer PRIVATE rtcp_fuzzing)
  # Seeded from the compound parser's corpus; new inputs stay in the build tree.
  set(_rtcp_corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/rtcp_receiver_fuzzer)
  file(MAKE_DIRECTORY ${_rtcp_corpus})
  add_test(NAME rtcp_receiver_fuzzer_30s
    COMMAND rtcp_receiver_fuzzer -max_total_time=30 -max_len=1500 ${_rtcp_corpus}
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus/rtcp_compound_fuzzer)
  set_tests_properties(rtcp_receiver_fuzzer_30s PROPERTIES LABELS fuzz TIMEOUT 90)
endif()
