#include "modules/audio_processing/impl/fft.h"

#include <cmath>

#include <gtest/gtest.h>

namespace webrtc {
namespace {

TEST(FftTest, ToneLandsInItsBinAndRoundTrips) {
  for (size_t size : {8u, 256u, 1024u}) {
    Fft fft(size);
    std::vector<std::complex<float>> x(size);
    for (size_t i = 0; i < size; ++i)
      x[i] = static_cast<float>(std::cos(2.0 * 3.14159265358979323846 * i / size));
    const auto original = x;
    fft.Forward(&x);
    EXPECT_NEAR(std::abs(x[1]), size / 2.0, 1e-3 * size);
    EXPECT_NEAR(std::abs(x[size - 1]), size / 2.0, 1e-3 * size);
    EXPECT_NEAR(std::abs(x[2]), 0.0, 1e-3 * size);
    fft.Inverse(&x);
    for (size_t i = 0; i < size; ++i)
      EXPECT_NEAR(x[i].real(), original[i].real(), 1e-4);
  }
}

}  // namespace
}  // namespace webrtc
