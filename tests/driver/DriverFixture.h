// A driver loaded through the test host for the length of one test.
#pragma once

#include "driver/DriverHost.h"

#include <gtest/gtest.h>

namespace vxtest {

// Object identifiers as the audio server addresses them.
enum : ObjectID
{
    kPlugIn = 1, kBox = 2, kDevice = 3, kInputStream = 4, kInputVolume = 5, kInputMute = 6,
    kOutputStream = 7, kOutputVolume = 8, kOutputMute = 9, kPitch = 10, kClockSource = 11, kMirror = 12,
};

// A four-character code from a run-time text.
inline uint32_t code (const char* s)
{
    return (uint32_t (uint8_t (s[0])) << 24) | (uint32_t (uint8_t (s[1])) << 16) | (uint32_t (uint8_t (s[2])) << 8)
         | uint32_t (uint8_t (s[3]));
}

inline std::string fourCCText (OSStatus s)
{
    std::string t (4, ' ');
    for (int i = 0; i < 4; ++i)
        t[size_t (i)] = char ((uint32_t (s) >> (24 - 8 * i)) & 0xFF);
    return t;
}

class DriverTest : public ::testing::Test
{
protected:
    void SetUp() override { load (bundledDriver ("VelmoMixerOut")); }

    void load (const std::string& bundle, std::shared_ptr<Storage> storage = std::make_shared<Storage>())
    {
        lastBundle = bundle;
        host = std::make_unique<DriverHost> (bundle, std::move (storage));
        std::string error;
        ASSERT_TRUE (host->load (error)) << error;
    }

    // Unloads and loads the same bundle again, keeping the storage.
    void reload()
    {
        auto storage = host->storage();
        const std::string bundle = lastBundle;
        host.reset();
        load (bundle, storage);
    }

    std::unique_ptr<DriverHost> host;
    std::string lastBundle;
};

} // namespace vxtest
