// Shared between the two halves of the driver: the object tree and properties
// (VelmoMixerObjects.cpp) and the running half, I/O, clock and volume (VelmoMixerIO.cpp).
#pragma once

#include "PlugInInterface.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vm {

using namespace vxhal;

// Object identifiers.
enum : ObjectID
{
    kObject_PlugIn = 1,
    kObject_Box = 2,
    kObject_Device = 3,
    kObject_Stream_Input = 4,
    kObject_Volume_Input_Master = 5,
    kObject_Mute_Input_Master = 6,
    kObject_Stream_Output = 7,
    kObject_Volume_Output_Master = 8,
    kObject_Mute_Output_Master = 9,
    kObject_Pitch_Adjust = 10,
    kObject_ClockSource = 11,
    kObject_Device2 = 12,
};

constexpr uint32_t kZeroTimeStampPeriod = 16384;
constexpr uint32_t kRingFrames = 65536;
constexpr uint32_t kChannels = 2;
constexpr float kVolumeFloor = 0.00063095725f;   // the gain of -64 dB
constexpr double kSampleRates[] = { 44100.0, 48000.0, 88200.0, 96000.0 };

inline bool isSupportedRate (double r)
{
    for (double s : kSampleRates)
        if (r == s)
            return true;
    return false;
}

inline bool isDevice (ObjectID d) { return d == kObject_Device || d == kObject_Device2; }

extern DriverInterface* gAudioServerPlugInDriverInterfacePtr;
inline bool isOurDriver (const void* d) { return d == &gAudioServerPlugInDriverInterfacePtr; }

// ---- state; the plain values are guarded by gPlugIn_StateMutex ----
extern std::mutex gPlugIn_StateMutex;
extern std::atomic<const HostInterface*> gPlugIn_Host;
extern double gDevice_SampleRate;
extern double gDevice_RequestedSampleRate;
extern float gPitch_Adjust;
// Read without the mutex by the control list and the clock.
extern std::atomic<bool> gPitch_Adjust_Enabled;
extern std::atomic<uint32_t> gClockSource_Value;
extern uint64_t gDevice_IOIsRunning;
extern uint64_t gDevice2_IOIsRunning;
// Read on the I/O threads.
extern std::atomic<float> gVolume_Master_Value;
extern std::atomic<bool> gMute_Master_Value;

// ---- the running half ----
// Recomputes both tick rates from the time base, the rate and the pitch (state mutex held).
void computeTicksPerFrame();

float volumeDecibels (float gain);
float volumeScalar (float gain);
float gainFromDecibels (float db);
float gainFromScalar (float scalar);
float scalarToDecibels (float scalar);
float decibelsToScalar (float db);

OSStatus VelmoMixer_StartIO (DriverRef driver, ObjectID device, uint32_t clientID);
OSStatus VelmoMixer_StopIO (DriverRef driver, ObjectID device, uint32_t clientID);
OSStatus VelmoMixer_GetZeroTimeStamp (DriverRef driver, ObjectID device, uint32_t clientID,
                                      double* outSampleTime, uint64_t* outHostTime, uint64_t* outSeed);
OSStatus VelmoMixer_WillDoIOOperation (DriverRef driver, ObjectID device, uint32_t clientID,
                                       uint32_t operation, bool* outWillDo, bool* outInPlace);
OSStatus VelmoMixer_BeginIOOperation (DriverRef driver, ObjectID device, uint32_t clientID,
                                      uint32_t operation, uint32_t frames, const IOCycleInfo* cycle);
OSStatus VelmoMixer_DoIOOperation (DriverRef driver, ObjectID device, ObjectID stream,
                                   uint32_t clientID, uint32_t operation, uint32_t frames,
                                   const IOCycleInfo* cycle, void* mainBuffer, void* secondaryBuffer);
OSStatus VelmoMixer_EndIOOperation (DriverRef driver, ObjectID device, uint32_t clientID,
                                    uint32_t operation, uint32_t frames, const IOCycleInfo* cycle);
OSStatus VelmoMixer_PerformDeviceConfigurationChange (DriverRef driver, ObjectID device,
                                                      uint64_t action, void* info);

} // namespace vm
