#include "common_video/h264/h264_bitstream_parser.h"

#include <vector>

#include "common_video/h264/bit_reader.h"
#include "common_video/h264/h264_common.h"

namespace webrtc {
namespace {

// Sanity bounds from the standard; beyond them the unit is malformed.
constexpr uint32_t kMaxLog2 = 16;
constexpr uint32_t kMaxRefIdx = 32;
constexpr uint32_t kMaxRefFramesInPocCycle = 255;
constexpr int kMinQp = 0;
constexpr int kMaxQp = 51;

enum SliceType { kP = 0, kB = 1, kI = 2, kSp = 3, kSi = 4 };

void SkipScalingList(H264BitReader* reader, int size) {
  int last_scale = 8;
  int next_scale = 8;
  for (int j = 0; j < size && reader->ok(); ++j) {
    if (next_scale != 0) {
      const int32_t delta = reader->ReadSe();
      next_scale = (last_scale + delta + 256) % 256;
    }
    last_scale = next_scale == 0 ? last_scale : next_scale;
  }
}

}  // namespace

bool H264BitstreamParser::ParseSps(const uint8_t* rbsp, size_t size) {
  H264BitReader r(rbsp, size);
  Sps sps;
  const uint32_t profile_idc = r.ReadBits(8);
  r.Skip(16);  // constraint flags, level_idc
  r.ReadUe();  // seq_parameter_set_id
  if (profile_idc == 100 || profile_idc == 110 || profile_idc == 122 || profile_idc == 244 ||
      profile_idc == 44 || profile_idc == 83 || profile_idc == 86 || profile_idc == 118 ||
      profile_idc == 128 || profile_idc == 138 || profile_idc == 139 || profile_idc == 134) {
    sps.chroma_format_idc = r.ReadUe();
    if (sps.chroma_format_idc > 3) return false;
    if (sps.chroma_format_idc == 3) sps.separate_colour_plane = r.ReadFlag();
    r.ReadUe();  // bit_depth_luma_minus8
    r.ReadUe();  // bit_depth_chroma_minus8
    r.ReadFlag();  // qpprime_y_zero_transform_bypass_flag
    if (r.ReadFlag()) {  // seq_scaling_matrix_present_flag
      const int lists = sps.chroma_format_idc != 3 ? 8 : 12;
      for (int i = 0; i < lists && r.ok(); ++i) {
        if (r.ReadFlag()) SkipScalingList(&r, i < 6 ? 16 : 64);
      }
    }
  }
  sps.log2_max_frame_num = r.ReadUe() + 4;
  if (sps.log2_max_frame_num > kMaxLog2) return false;
  sps.pic_order_cnt_type = r.ReadUe();
  if (sps.pic_order_cnt_type == 0) {
    sps.log2_max_poc_lsb = r.ReadUe() + 4;
    if (sps.log2_max_poc_lsb > kMaxLog2) return false;
  } else if (sps.pic_order_cnt_type == 1) {
    sps.delta_pic_order_always_zero = r.ReadFlag();
    r.ReadSe();
    r.ReadSe();
    const uint32_t cycle = r.ReadUe();
    if (cycle > kMaxRefFramesInPocCycle) return false;
    for (uint32_t i = 0; i < cycle && r.ok(); ++i) r.ReadSe();
  } else if (sps.pic_order_cnt_type != 2) {
    return false;
  }
  r.ReadUe();    // max_num_ref_frames
  r.ReadFlag();  // gaps_in_frame_num_value_allowed_flag
  r.ReadUe();    // pic_width_in_mbs_minus1
  r.ReadUe();    // pic_height_in_map_units_minus1
  sps.frame_mbs_only = r.ReadFlag();
  if (!r.ok()) return false;
  sps_ = sps;
  return true;
}

bool H264BitstreamParser::ParsePps(const uint8_t* rbsp, size_t size) {
  H264BitReader r(rbsp, size);
  Pps pps;
  r.ReadUe();  // pic_parameter_set_id
  r.ReadUe();  // seq_parameter_set_id
  pps.entropy_coding_mode = r.ReadFlag();
  pps.bottom_field_pic_order_in_frame_present = r.ReadFlag();
  const uint32_t num_slice_groups = r.ReadUe() + 1;
  if (num_slice_groups > 1) return false;  // FMO is not used in real-time video
  pps.num_ref_idx_l0_default_active = r.ReadUe() + 1;
  pps.num_ref_idx_l1_default_active = r.ReadUe() + 1;
  if (pps.num_ref_idx_l0_default_active > kMaxRefIdx ||
      pps.num_ref_idx_l1_default_active > kMaxRefIdx) {
    return false;
  }
  pps.weighted_pred = r.ReadFlag();
  pps.weighted_bipred_idc = r.ReadBits(2);
  pps.pic_init_qp = 26 + r.ReadSe();
  r.ReadSe();    // pic_init_qs_minus26
  r.ReadSe();    // chroma_qp_index_offset
  r.ReadFlag();  // deblocking_filter_control_present_flag
  r.ReadFlag();  // constrained_intra_pred_flag
  pps.redundant_pic_cnt_present = r.ReadFlag();
  if (!r.ok()) return false;
  pps_ = pps;
  return true;
}

bool H264BitstreamParser::ParseSlice(const uint8_t* rbsp, size_t size, uint8_t nal_type,
                                     uint8_t nal_ref_idc) {
  if (!sps_ || !pps_) return false;
  const Sps& sps = *sps_;
  const Pps& pps = *pps_;
  H264BitReader r(rbsp, size);
  r.ReadUe();  // first_mb_in_slice
  const uint32_t slice_type = r.ReadUe() % 5;
  r.ReadUe();  // pic_parameter_set_id
  if (sps.separate_colour_plane) r.Skip(2);
  r.Skip(sps.log2_max_frame_num);
  bool field_pic = false;
  if (!sps.frame_mbs_only) {
    field_pic = r.ReadFlag();
    if (field_pic) r.ReadFlag();  // bottom_field_flag
  }
  if (nal_type == H264::kIdr) r.ReadUe();  // idr_pic_id
  if (sps.pic_order_cnt_type == 0) {
    r.Skip(sps.log2_max_poc_lsb);
    if (pps.bottom_field_pic_order_in_frame_present && !field_pic) r.ReadSe();
  }
  if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero) {
    r.ReadSe();
    if (pps.bottom_field_pic_order_in_frame_present && !field_pic) r.ReadSe();
  }
  if (pps.redundant_pic_cnt_present) r.ReadUe();
  if (slice_type == kB) r.ReadFlag();  // direct_spatial_mv_pred_flag
  uint32_t num_ref_idx_l0 = pps.num_ref_idx_l0_default_active;
  uint32_t num_ref_idx_l1 = pps.num_ref_idx_l1_default_active;
  if (slice_type == kP || slice_type == kSp || slice_type == kB) {
    if (r.ReadFlag()) {  // num_ref_idx_active_override_flag
      num_ref_idx_l0 = r.ReadUe() + 1;
      if (slice_type == kB) num_ref_idx_l1 = r.ReadUe() + 1;
      if (num_ref_idx_l0 > kMaxRefIdx || num_ref_idx_l1 > kMaxRefIdx) return false;
    }
  }
  // ref_pic_list_modification()
  auto skip_modifications = [&r]() {
    if (!r.ReadFlag()) return;
    for (int guard = 0; guard < 100 && r.ok(); ++guard) {
      const uint32_t idc = r.ReadUe();
      if (idc == 3) return;
      if (idc > 5) {
        r.Skip(static_cast<size_t>(-1));  // malformed: fail the reader
        return;
      }
      r.ReadUe();
    }
  };
  if (slice_type != kI && slice_type != kSi) skip_modifications();
  if (slice_type == kB) skip_modifications();
  // pred_weight_table()
  if ((pps.weighted_pred && (slice_type == kP || slice_type == kSp)) ||
      (pps.weighted_bipred_idc == 1 && slice_type == kB)) {
    r.ReadUe();  // luma_log2_weight_denom
    const bool chroma = sps.chroma_format_idc != 0 && !sps.separate_colour_plane;
    if (chroma) r.ReadUe();
    const int lists = slice_type == kB ? 2 : 1;
    for (int list = 0; list < lists && r.ok(); ++list) {
      const uint32_t count = list == 0 ? num_ref_idx_l0 : num_ref_idx_l1;
      for (uint32_t i = 0; i < count && r.ok(); ++i) {
        if (r.ReadFlag()) {
          r.ReadSe();
          r.ReadSe();
        }
        if (chroma && r.ReadFlag()) {
          for (int j = 0; j < 4; ++j) r.ReadSe();
        }
      }
    }
  }
  // dec_ref_pic_marking()
  if (nal_ref_idc != 0) {
    if (nal_type == H264::kIdr) {
      r.ReadFlag();
      r.ReadFlag();
    } else if (r.ReadFlag()) {  // adaptive_ref_pic_marking_mode_flag
      for (int guard = 0; guard < 100 && r.ok(); ++guard) {
        const uint32_t op = r.ReadUe();
        if (op == 0) break;
        if (op > 6) return false;
        if (op == 1 || op == 3) r.ReadUe();
        if (op == 2) r.ReadUe();
        if (op == 3 || op == 6) r.ReadUe();
        if (op == 4) r.ReadUe();
      }
    }
  }
  if (pps.entropy_coding_mode && slice_type != kI && slice_type != kSi) r.ReadUe();
  const int32_t slice_qp_delta = r.ReadSe();
  if (!r.ok()) return false;
  const int qp = pps.pic_init_qp + slice_qp_delta;
  if (qp < kMinQp || qp > kMaxQp) return false;
  last_slice_qp_delta_ = slice_qp_delta;
  return true;
}

void H264BitstreamParser::ParseBitstream(const uint8_t* data, size_t size) {
  for (const H264::NaluIndex& index : H264::FindNaluIndices(data, size)) {
    if (index.payload_size < H264::kNaluHeaderSize + 1) continue;
    const uint8_t header = data[index.payload_start_offset];
    const uint8_t type = H264::ParseNaluType(header);
    const uint8_t ref_idc = (header >> 5) & 3;
    std::vector<uint8_t> rbsp =
        H264::ParseRbsp(data + index.payload_start_offset + 1, index.payload_size - 1);
    switch (type) {
      case H264::kSps:
        ParseSps(rbsp.data(), rbsp.size());
        break;
      case H264::kPps:
        ParsePps(rbsp.data(), rbsp.size());
        break;
      case H264::kSlice:
      case H264::kIdr:
        ParseSlice(rbsp.data(), rbsp.size(), type, ref_idc);
        break;
      default:
        break;
    }
  }
}

std::optional<int> H264BitstreamParser::GetLastSliceQp() const {
  if (!last_slice_qp_delta_ || !pps_) return std::nullopt;
  return pps_->pic_init_qp + *last_slice_qp_delta_;
}

}  // namespace webrtc
