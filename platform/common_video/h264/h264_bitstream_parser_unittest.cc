#include "common_video/h264/h264_bitstream_parser.h"

#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

// Writes the fields of a tiny Baseline stream.
class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
  }
  void Ue(uint32_t value) {
    const uint32_t v = value + 1;
    int bits = 0;
    while ((v >> bits) > 1) ++bits;
    Bits(0, bits);
    Bits(v, bits + 1);
  }
  void Se(int32_t value) { Ue(value > 0 ? 2 * value - 1 : -2 * value); }
  std::vector<uint8_t> Finish() {
    Bit(1);  // rbsp_stop_one_bit
    while (count_ % 8) Bit(0);
    return bytes_;
  }

 private:
  void Bit(int bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= 0x80 >> (count_ % 8);
    ++count_;
  }
  std::vector<uint8_t> bytes_;
  int count_ = 0;
};

void AppendNalu(std::vector<uint8_t>* stream, uint8_t header, const std::vector<uint8_t>& rbsp) {
  stream->insert(stream->end(), {0, 0, 0, 1, header});
  stream->insert(stream->end(), rbsp.begin(), rbsp.end());
}

std::vector<uint8_t> Sps() {
  BitWriter w;
  w.Bits(66, 8);  // baseline
  w.Bits(0xC0, 8);
  w.Bits(31, 8);
  w.Ue(0);  // sps id
  w.Ue(0);  // log2_max_frame_num - 4
  w.Ue(0);  // poc type 0
  w.Ue(0);  // log2_max_poc_lsb - 4
  w.Ue(1);  // max refs
  w.Bits(0, 1);
  w.Ue(19);  // width in mbs - 1
  w.Ue(11);  // height in map units - 1
  w.Bits(1, 1);  // frame_mbs_only
  w.Bits(0, 1);  // direct_8x8
  w.Bits(0, 1);  // cropping
  w.Bits(0, 1);  // vui
  return w.Finish();
}

std::vector<uint8_t> Pps(int init_qp) {
  BitWriter w;
  w.Ue(0);
  w.Ue(0);
  w.Bits(0, 1);  // cavlc
  w.Bits(0, 1);
  w.Ue(0);  // one slice group
  w.Ue(0);
  w.Ue(0);
  w.Bits(0, 1);
  w.Bits(0, 2);
  w.Se(init_qp - 26);
  w.Se(0);
  w.Se(0);
  w.Bits(1, 1);
  w.Bits(0, 1);
  w.Bits(0, 1);
  return w.Finish();
}

std::vector<uint8_t> IdrSlice(int qp_delta) {
  BitWriter w;
  w.Ue(0);   // first mb
  w.Ue(7);   // I slice (all slices I)
  w.Ue(0);   // pps id
  w.Bits(0, 4);  // frame_num
  w.Ue(0);   // idr_pic_id
  w.Bits(0, 4);  // poc lsb
  w.Bits(0, 1);  // no_output_of_prior_pics
  w.Bits(0, 1);  // long_term_reference
  w.Se(qp_delta);
  return w.Finish();
}

std::vector<uint8_t> PSlice(int qp_delta) {
  BitWriter w;
  w.Ue(0);
  w.Ue(5);  // P
  w.Ue(0);
  w.Bits(1, 4);
  w.Bits(2, 4);
  w.Bits(0, 1);  // no override
  w.Bits(0, 1);  // no list modification
  w.Bits(0, 1);  // no adaptive marking
  w.Se(qp_delta);
  return w.Finish();
}

TEST(H264BitstreamParserTest, ReadsSliceQp) {
  std::vector<uint8_t> stream;
  AppendNalu(&stream, 0x67, Sps());
  AppendNalu(&stream, 0x68, Pps(30));
  AppendNalu(&stream, 0x65, IdrSlice(-4));
  H264BitstreamParser parser;
  parser.ParseBitstream(stream.data(), stream.size());
  EXPECT_EQ(parser.GetLastSliceQp(), 26);

  std::vector<uint8_t> delta;
  AppendNalu(&delta, 0x41, PSlice(5));
  parser.ParseBitstream(delta.data(), delta.size());
  EXPECT_EQ(parser.GetLastSliceQp(), 35);
}

TEST(H264BitstreamParserTest, SliceWithoutParameterSetsGivesNothing) {
  std::vector<uint8_t> stream;
  AppendNalu(&stream, 0x65, IdrSlice(0));
  H264BitstreamParser parser;
  parser.ParseBitstream(stream.data(), stream.size());
  EXPECT_FALSE(parser.GetLastSliceQp());
}

TEST(H264BitstreamParserTest, TruncatedUnitsAreSkipped) {
  std::vector<uint8_t> stream;
  AppendNalu(&stream, 0x67, Sps());
  AppendNalu(&stream, 0x68, Pps(30));
  std::vector<uint8_t> slice = IdrSlice(3);
  slice.resize(1);
  AppendNalu(&stream, 0x65, slice);
  H264BitstreamParser parser;
  for (size_t cut = 0; cut <= stream.size(); ++cut) parser.ParseBitstream(stream.data(), cut);
  EXPECT_FALSE(parser.GetLastSliceQp());
}

}  // namespace
}  // namespace webrtc
