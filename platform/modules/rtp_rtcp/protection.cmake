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

# One libFuzzer target per parser, each with a short run from its seeds.
if(ZELK_FUZZ)
  foreach(fuzzer
      red_payload_fuzzer
      ulpfec_receiver_fuzzer
      flexfec_receiver_fuzzer)
    zelk_fuzzer(${fuzzer} SOURCES ${_prot}/${fuzzer}.cc DEPS rtp_rtcp_protection
      SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus/${fuzzer})
  endforeach()
endif()
