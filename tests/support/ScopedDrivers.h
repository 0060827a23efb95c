// Puts the headless person's drivers back as they were when a test's scope ends.
#pragma once

#include "platform/person/AudioDriver.h"
#include "platform/person/DeviceDriver.h"

namespace talvor::testing {

class ScopedAudioDriver {
  public:
    ScopedAudioDriver() = default;
    ~ScopedAudioDriver() { person::AudioDriver::reset(); }
    ScopedAudioDriver(const ScopedAudioDriver&) = delete;
    ScopedAudioDriver& operator=(const ScopedAudioDriver&) = delete;
};

class ScopedDeviceDriver {
  public:
    ScopedDeviceDriver() = default;
    ~ScopedDeviceDriver() { person::DeviceDriver::reset(); }
    ScopedDeviceDriver(const ScopedDeviceDriver&) = delete;
    ScopedDeviceDriver& operator=(const ScopedDeviceDriver&) = delete;
};

}  // namespace talvor::testing
