#ifndef COMMON_VIDEO_H264_H264_BITSTREAM_PARSER_H_
#define COMMON_VIDEO_H264_H264_BITSTREAM_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <optional>

namespace webrtc {

// Follows SPS and PPS across calls and reads the QP of the last slice of
// each Annex B buffer it is given. Malformed units are skipped.
class H264BitstreamParser {
 public:
  void ParseBitstream(const uint8_t* data, size_t size);
  std::optional<int> GetLastSliceQp() const;

 private:
  struct Sps {
    uint32_t chroma_format_idc = 1;
    bool separate_colour_plane = false;
    uint32_t log2_max_frame_num = 4;
    uint32_t pic_order_cnt_type = 0;
    uint32_t log2_max_poc_lsb = 4;
    bool delta_pic_order_always_zero = false;
    bool frame_mbs_only = true;
  };
  struct Pps {
    bool entropy_coding_mode = false;
    bool bottom_field_pic_order_in_frame_present = false;
    uint32_t num_ref_idx_l0_default_active = 1;
    uint32_t num_ref_idx_l1_default_active = 1;
    bool weighted_pred = false;
    uint32_t weighted_bipred_idc = 0;
    int32_t pic_init_qp = 26;
    bool redundant_pic_cnt_present = false;
  };

  bool ParseSps(const uint8_t* rbsp, size_t size);
  bool ParsePps(const uint8_t* rbsp, size_t size);
  bool ParseSlice(const uint8_t* rbsp, size_t size, uint8_t nal_type, uint8_t nal_ref_idc);

  std::optional<Sps> sps_;
  std::optional<Pps> pps_;
  std::optional<int32_t> last_slice_qp_delta_;
};

}  // namespace webrtc

#endif  // COMMON_VIDEO_H264_H264_BITSTREAM_PARSER_H_
