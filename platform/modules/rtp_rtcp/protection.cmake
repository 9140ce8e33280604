# RED, ULPFEC and FlexFEC: the XOR forward error correction of the module,
# a target of its own beside the rest of the RTP code.
set(_prot ${CMAKE_CURRENT_SOURCE_DIR}/source)
set(RTP_RTCP_PROTECTION_SOURCES
  ${_prot}/fec_private_tables_bursty.cc
  ${_prot}/fec_private_tables_random.cc
  ${_prot}/flexfec_config.cc
  ${_prot}/flexfec_header_reader_writer.cc
  ${_prot}/flexfec_receiver.cc
  ${_prot}/flexfec_sender.cc
  ${_prot}/forward_error_correction.cc
  ${_prot}/red_packet.cc
  ${_prot}/ulpfec_generator.cc
  ${_prot}/ulpfec_header_reader_writer.cc
  ${_prot}/ulpfec_receiver.cc)

zelk_library(rtp_rtcp_protection
  SOURCES ${RTP_RTCP_PROTECTION_SOURCES}
  DEPS rtp_rtcp system_wrappers rtc_base)

zelk_test(rtp_rtcp_protection_unittests
  SOURCES
    ${_prot}/fec_private_tables_unittest.cc
    ${_prot}/flexfec_config_unittest.cc
    ${_prot}/flexfec_header_reader_writer_unittest.cc
    ${_prot}/flexfec_receiver_unittest.cc
    ${_prot}/flexfec_sender_unittest.cc
    ${_prot}/forward_error_correction_loss_unittest.cc
    ${_prot}/forward_error_correction_unittest.cc
    ${_prot}/red_packet_unittest.cc
    ${_prot}/ulpfec_generator_unittest.cc
    ${_prot}/ulpfec_header_reader_writer_unittest.cc
    ${_prot}/ulpfec_receiver_unittest.cc
  DEPS rtp_rtcp_protection)

# One libFuzzer target per parser (clang only), on the module's fuzzing
# build, each with a short run from its seeds.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_library(rtp_rtcp_protection_fuzzing STATIC ${RTP_RTCP_PROTECTION_SOURCES})
  target_include_directories(rtp_rtcp_protection_fuzzing PUBLIC ${PROJECT_SOURCE_DIR}/platform)
  target_compile_options(rtp_rtcp_protection_fuzzing PRIVATE -fsanitize=fuzzer-no-link)
  target_link_libraries(rtp_rtcp_protection_fuzzing PUBLIC rtp_rtcp_fuzzing system_wrappers)
  foreach(fuzzer
      red_payload_fuzzer
      ulpfec_receiver_fuzzer
      flexfec_receiver_fuzzer)
    add_executable(${fuzzer} ${_prot}/${fuzzer}.cc)
    target_compile_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
    target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${fuzzer} PRIVATE rtp_rtcp_protection_fuzzing)
    set(_corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/${fuzzer})
    file(MAKE_DIRECTORY ${_corpus})
    add_test(NAME ${fuzzer}_30s
      COMMAND ${fuzzer} -max_total_time=30 -max_len=1500 ${_corpus}
              ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus/${fuzzer})
    set_tests_properties(${fuzzer}_30s PROPERTIES LABELS fuzz TIMEOUT 90)
  endforeach()
endif()
