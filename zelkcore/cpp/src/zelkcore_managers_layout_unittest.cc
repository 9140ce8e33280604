// The slot order of the two manager interfaces the bindings call: the two
// destructor slots first, then the operations in table order.
#include <cstddef>
#include <cstring>

#include "gtest/gtest.h"
#include "zelkcore_audio_effect_manager.h"
#include "zelkcore_media_player_manager.h"

namespace zelk {
namespace {

// Slot of a virtual member function under the Itanium C++ ABI.
template <typename M>
std::ptrdiff_t Slot(M member) {
  static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
  std::ptrdiff_t raw[2];
  std::memcpy(raw, &member, sizeof(raw));
  EXPECT_EQ(raw[0] & 1, 1) << "not virtual";
  return (raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(ZELKCoreManagersLayoutTest, MediaPlayerManagerHas17Operations) {
  EXPECT_EQ(2, Slot(&ZELKCoreMediaPlayerManager::SetObserver));
  EXPECT_EQ(4, Slot(&ZELKCoreMediaPlayerManager::Open));
  EXPECT_EQ(13, Slot(&ZELKCoreMediaPlayerManager::SetAudioPlayoutVolume));
  EXPECT_EQ(18, Slot(&ZELKCoreMediaPlayerManager::SetCacheDir));
}

TEST(ZELKCoreManagersLayoutTest, AudioEffectManagerHas14OperationsAmongReserved) {
  EXPECT_EQ(2, Slot(&ZELKCoreAudioEffectManager::Reserved1));
  EXPECT_EQ(6, Slot(&ZELKCoreAudioEffectManager::SetMusicObserver));
  EXPECT_EQ(15, Slot(&ZELKCoreAudioEffectManager::GetMusicDurationInMS));
  EXPECT_EQ(19, Slot(&ZELKCoreAudioEffectManager::SetMusicScratchSpeedRate));
  EXPECT_EQ(21, Slot(&ZELKCoreAudioEffectManager::Reserved6));
}

TEST(ZELKCoreManagersLayoutTest, ObserversAndProvider) {
  EXPECT_EQ(2, Slot(&ZELKCoreMediaPlayerObserver::OnPlayerStateChanged));
  EXPECT_EQ(7, Slot(&ZELKCoreMediaPlayerObserver::OnStreamInfo));
  EXPECT_EQ(2, Slot(&ZELKCoreMusicPlayObserver::OnStart));
  EXPECT_EQ(4, Slot(&ZELKCoreMusicPlayObserver::OnComplete));
  EXPECT_EQ(2, Slot(&ZELKCoreExternalAudioProvider::GetAudioFrame));
}

}  // namespace
}  // namespace zelk
