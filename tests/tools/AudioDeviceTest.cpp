// The rate the editor opens a sound device at.

#include <gtest/gtest.h>

#include "tools/editor/AudioDevice.h"

namespace {
namespace audio_device_test {

TEST(AudioDevice, ARateTheDeviceDoesNotOfferGivesWayToItsOwn) {
  const struct {
    unsigned int asked, preferred;
    std::vector<unsigned int> rates;
    unsigned int opened;
  } cases[] = {
      // A sound server runs at one rate, whatever is asked.
      {44100, 48000, {48000}, 48000},
      {48000, 48000, {48000}, 48000},
      {0, 48000, {48000}, 48000},
      // A card that offers several takes any of them.
      {44100, 48000, {44100, 48000, 96000}, 44100},
      {22050, 48000, {44100, 48000, 96000}, 48000},
      // A device that lists nothing is asked as told; without a preferred
      // rate its last listed one is taken.
      {96000, 0, {}, 96000},
      {0, 0, {}, 48000},
      {32000, 0, {44100, 96000}, 96000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CAudioDevice::DeviceRate(c.asked, c.preferred, c.rates), c.opened) << c.asked << " " << c.preferred;
}

}  // namespace audio_device_test
}  // namespace
