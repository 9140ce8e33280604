// Encode and decode throughput of CRsFecCodec against bare cm256 calls on the
// same blocks: 100 media packets of 1296-byte source units, 30 FEC packets,
// 30 media packets lost.
#include <benchmark/benchmark.h>
#include <cm256cc/cm256.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "bench/common/summary_reporter.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/crs_fec_codec.h"
#include "rtc_base/logging.h"

namespace {

using webrtc::CRsFecCodec;

constexpr int kMediaCount = 100;
constexpr int kFecCount = 30;
constexpr size_t kUnitSize = 1296;
// Gives 30 FEC packets for 100 media packets.
constexpr int kProtectionFactor = 76;
constexpr uint32_t kFecSsrc = 0xFEC;
constexpr uint32_t kMediaSsrc = 0x1234;

struct Blocks {
  Blocks() : units(kMediaCount * kUnitSize) {
    for (int j = 0; j < kMediaCount; ++j) {
      uint8_t* unit = &units[j * kUnitSize];
      for (size_t i = 0; i < kUnitSize; ++i)
        unit[i] = static_cast<uint8_t>(i * 31 + j * 17);
      webrtc::WriteBe16(unit, kUnitSize - 2);
      unit[2] = 0x80;
      unit[3] = 96;
      webrtc::WriteBe16(unit + 4, static_cast<uint16_t>(1000 + j));
      webrtc::WriteBe32(unit + 10, kMediaSsrc);
      auto packet = std::make_unique<webrtc::CRsFecPacket>();
      packet->seq_num = static_cast<uint16_t>(1000 + j);
      packet->data = rtc::CopyOnWriteBuffer(unit, kUnitSize);
      media.push_back(std::move(packet));
    }
  }
  std::vector<uint8_t> units;
  CRsFecCodec::PacketList media;
};

const Blocks& TestBlocks() {
  static const Blocks* blocks = new Blocks();
  return *blocks;
}

// The media packets lost on the way: every third one, 30 in all.
bool IsLost(int j) {
  return j % 3 == 0 && j / 3 < kFecCount;
}

void BM_EncodeOurs(benchmark::State& state) {
  auto codec = CRsFecCodec::Create(kFecSsrc, kMediaSsrc, true);
  const Blocks& blocks = TestBlocks();
  std::list<webrtc::CRsFecPacket*> fec;
  for (auto _ : state) {
    fec.clear();
    if (codec->EncodeFec(blocks.media, kProtectionFactor, 0, false, 0, &fec) != 0 ||
        fec.size() != kFecCount) {
      state.SkipWithError("EncodeFec failed");
      break;
    }
    benchmark::DoNotOptimize(fec.back()->data.cdata()[20]);
  }
  state.SetBytesProcessed(state.iterations() * kMediaCount * kUnitSize);
}

void BM_EncodeReference(benchmark::State& state) {
  CM256 cm256;
  const Blocks& blocks = TestBlocks();
  std::vector<CM256::cm256_block> originals(kMediaCount);
  for (int j = 0; j < kMediaCount; ++j) {
    originals[j].Block = const_cast<uint8_t*>(&blocks.units[j * kUnitSize]);
    originals[j].Index = static_cast<unsigned char>(j);
  }
  std::vector<uint8_t> recovery(kFecCount * kUnitSize);
  CM256::cm256_encoder_params params{kMediaCount, kFecCount, static_cast<int>(kUnitSize)};
  for (auto _ : state) {
    if (cm256.cm256_encode(params, originals.data(), recovery.data()) != 0) {
      state.SkipWithError("cm256_encode failed");
      break;
    }
    benchmark::DoNotOptimize(recovery[20]);
  }
  state.SetBytesProcessed(state.iterations() * kMediaCount * kUnitSize);
}

void BM_DecodeOurs(benchmark::State& state) {
  auto encoder = CRsFecCodec::Create(kFecSsrc, kMediaSsrc, true);
  auto decoder = CRsFecCodec::Create(kFecSsrc, kMediaSsrc, false);
  const Blocks& blocks = TestBlocks();
  std::list<webrtc::CRsFecPacket*> fec;
  encoder->EncodeFec(blocks.media, kProtectionFactor, 0, false, 0, &fec);
  std::vector<webrtc::CRsFecReceivedPacket> arriving;
  int j = 0;
  for (const auto& packet : blocks.media) {
    if (!IsLost(j++))
      arriving.push_back({kMediaSsrc, packet->seq_num, false, packet->data});
  }
  uint16_t fec_seq = 1;
  for (const webrtc::CRsFecPacket* packet : fec)
    arriving.push_back({kFecSsrc, fec_seq++, true, packet->data});
  CRsFecCodec::RecoveredPacketList recovered;
  for (auto _ : state) {
    decoder->ResetState(&recovered);
    for (const auto& packet : arriving)
      decoder->DecodeFec(packet, &recovered);
    if (recovered.size() != kMediaCount) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kMediaCount * kUnitSize);
}

void BM_DecodeReference(benchmark::State& state) {
  CM256 cm256;
  const Blocks& blocks = TestBlocks();
  CM256::cm256_encoder_params params{kMediaCount, kFecCount, static_cast<int>(kUnitSize)};
  std::vector<CM256::cm256_block> originals(kMediaCount);
  for (int j = 0; j < kMediaCount; ++j) {
    originals[j].Block = const_cast<uint8_t*>(&blocks.units[j * kUnitSize]);
    originals[j].Index = static_cast<unsigned char>(j);
  }
  std::vector<uint8_t> recovery(kFecCount * kUnitSize);
  cm256.cm256_encode(params, originals.data(), recovery.data());
  std::vector<uint8_t> work(kMediaCount * kUnitSize);
  std::vector<CM256::cm256_block> received(kMediaCount);
  for (auto _ : state) {
    // The received packets are copied into the decoder's blocks, as ours does.
    int next_recovery = 0;
    for (int j = 0; j < kMediaCount; ++j) {
      uint8_t* slot = &work[j * kUnitSize];
      if (IsLost(j)) {
        memcpy(slot, &recovery[next_recovery * kUnitSize], kUnitSize);
        received[j].Index = static_cast<unsigned char>(kMediaCount + next_recovery++);
      } else {
        memcpy(slot, &blocks.units[j * kUnitSize], kUnitSize);
        received[j].Index = static_cast<unsigned char>(j);
      }
      received[j].Block = slot;
    }
    if (cm256.cm256_decode(params, received.data()) != 0) {
      state.SkipWithError("cm256_decode failed");
      break;
    }
    benchmark::DoNotOptimize(work[20]);
  }
  state.SetBytesProcessed(state.iterations() * kMediaCount * kUnitSize);
}

BENCHMARK(BM_EncodeOurs)->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_EncodeReference)->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_DecodeOurs)->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_DecodeReference)->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  benchmark::Initialize(&argc, argv);
  zelk::bench::SummaryReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double encode_ours = reporter.Rate("BM_EncodeOurs");
  const double encode_ref = reporter.Rate("BM_EncodeReference");
  const double decode_ours = reporter.Rate("BM_DecodeOurs");
  const double decode_ref = reporter.Rate("BM_DecodeReference");
  printf("\ncrs_fec encode MB/s (k=%d, m=%d, %zu-byte blocks): ours %.1f, bare cm256 %.1f\n",
         kMediaCount, kFecCount, kUnitSize, encode_ours / 1e6, encode_ref / 1e6);
  printf("crs_fec decode MB/s (%d lost): ours %.1f, bare cm256 %.1f\n", kFecCount,
         decode_ours / 1e6, decode_ref / 1e6);
  if (encode_ours > 0 && encode_ref > 0 && decode_ours > 0 && decode_ref > 0) {
    zelk::bench::PrintRatio("crs_fec_encode", encode_ours, encode_ref);
    zelk::bench::PrintRatio("crs_fec_decode", decode_ours, decode_ref);
    // One block encoded and decoded: the ratio of the two round-trip rates.
    const double ours = 1.0 / (1.0 / encode_ours + 1.0 / decode_ours);
    const double reference = 1.0 / (1.0 / encode_ref + 1.0 / decode_ref);
    printf("compared: MB/s of one block encoded and decoded, ours over bare cm256, median of %d "
           "runs (higher is better)\n",
           zelk::bench::kRepetitions);
    zelk::bench::PrintRatio("crs_fec_codec", ours, reference);
  } else {
    zelk::bench::PrintRatio("crs_fec_codec", 0, 0);
  }
  return 0;
}
