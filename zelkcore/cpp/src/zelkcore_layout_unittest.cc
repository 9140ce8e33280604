// The slot order of the interfaces the bindings are built against: each
// operation must sit where the table puts it, counted after the two
// destructor slots.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gtest/gtest.h"
#include "media_player_core_hooks.h"
#include "zelkcore.h"

namespace zelk {
namespace {

// Slot of a virtual member function under the Itanium C++ ABI, where a
// pointer to one holds 1 + its byte offset in the table.
template <typename M>
std::ptrdiff_t Slot(M member) {
  static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
  std::ptrdiff_t raw[2];
  std::memcpy(raw, &member, sizeof(raw));
  EXPECT_EQ(raw[0] & 1, 1) << "not virtual";
  return (raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(ZELKCoreLayoutTest, PublicTableThenObserverOperations) {
  EXPECT_EQ(Slot(&ZELKCore::SetCallback), 2);
  EXPECT_EQ(
      Slot(static_cast<bool (ZELKCore::*)(const ZELKCoreGlobalConfig*)>(&ZELKCore::Initialize)), 5);
  EXPECT_EQ(Slot(static_cast<bool (ZELKCore::*)(const ZELKCoreGlobalConfig*, ZELKCoreMediaOption*)>(
                &ZELKCore::Initialize)),
            6);
  EXPECT_EQ(Slot(&ZELKCore::SendCustomCmdMsg), 21);
  EXPECT_EQ(Slot(&ZELKCore::SetWaterMark), 41);
  EXPECT_EQ(Slot(&ZELKCore::EnableAudioVolumeEvaluation), 52);
  EXPECT_EQ(Slot(&ZELKCore::EnableVoiceEarMonitor), 58);
  EXPECT_EQ(Slot(&ZELKCore::EnableCustomAudioCapture), 68);
  EXPECT_EQ(Slot(&ZELKCore::EnableMixExternalAudioFrame), 70);
  EXPECT_EQ(Slot(&ZELKCore::SetAudioFrameCallback), 77);
  EXPECT_EQ(Slot(&ZELKCore::Reserved21), 92);
  // The last public slot: 2 destructors + 95 operations.
  EXPECT_EQ(Slot(&ZELKCore::SetLogCallback), 96);
  EXPECT_EQ(Slot(&ZELKCore::StartMediaPlayer), 97);
  EXPECT_EQ(Slot(&ZELKCore::OnSnifferFailed), 101);
  EXPECT_EQ(Slot(&ZELKCore::OnConnectLost), 102);
  EXPECT_EQ(Slot(&ZELKCore::OnReserved4), 127);
  // 129 slots in all.
  EXPECT_EQ(Slot(&ZELKCore::OnNetProbeResult), 128);
}

TEST(ZELKCoreLayoutTest, CallbackHas44OperationsAroundTheReportOnes) {
  EXPECT_EQ(Slot(&ZELKCoreCallback::OnError), 2);
  EXPECT_EQ(Slot(&ZELKCoreCallback::OnReservedEvent1), 9);
  EXPECT_EQ(Slot(&ZELKCoreCallback::OnRecvCustomCmdMsg), 12);
  EXPECT_EQ(Slot(&ZELKCoreCallback::OnStatistics), 28);
  EXPECT_EQ(Slot(&ZELKCoreCallback::OnUserVoiceVolume), 33);
  EXPECT_EQ(Slot(&ZELKCoreCallback::OnScreenCaptureStoped), 37);
  EXPECT_EQ(Slot(&ZELKCoreCallback::OnNetworkQuality), 45);
}

TEST(ZELKCoreLayoutTest, ProviderAndSmallInterfaces) {
  EXPECT_EQ(Slot(&ZELKCoreDeviceMetricsProvider::GetAppCpu), 2);
  EXPECT_EQ(Slot(&ZELKCoreDeviceMetricsProvider::GetVideoRenderStates), 8);
  EXPECT_EQ(Slot(&ZELKCoreVTCallback::OnVTResult), 2);
  EXPECT_EQ(Slot(&ZELKCoreVideoRenderCallback::OnRenderVideoFrame), 2);
  EXPECT_EQ(Slot(&ZELKCoreAudioFrameCallback::OnCustomAudioRenderingFrame), 6);
  EXPECT_EQ(Slot(&MediaPlayerCoreHooks::UpdatePlayerEncParam), 5);
}

}  // namespace
}  // namespace zelk
