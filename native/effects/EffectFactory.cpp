/*
 * Turns an insert type's id into a newly allocated effect object, handed to the caller as its sole
 * owner through the Effect base class. The id is the only input: sample rate and buffer sizes
 * arrive later through prepare(), which has to run before the first process(). Creation allocates
 * memory, which process() is forbidden to do, so it belongs outside the audio path.
 */
#include "effects/Effect.h"
#include "effects/FxDynamics.h"
#include "effects/FxEq.h"
#include "effects/FxModulation.h"
#include "effects/FxPitch.h"
#include "effects/FxRepair.h"
#include "effects/FxSpace.h"
#include "effects/FxStrip.h"
#include "effects/FxUtility.h"

namespace vx
{

// Ids 0..7 have no object: empty slot, the six engine-computed types and the hosted plug-in.
std::unique_ptr<Effect> createEffect (int id)
{
    // Each case number has to equal the id of the matching catalogue row. That row defines the
    // order and limits of the values process() receives, so an object under the wrong number would
    // read its parameters by another type's layout. A new type needs its row and kNumFxTypes
    // extended together with a case here.
    switch (id)
    {
        case 8:  return std::make_unique<FxExpander>();
        case 9:  return std::make_unique<FxCompander>();
        case 10: return std::make_unique<FxMultiband>();
        case 11: return std::make_unique<FxTubeComp>();
        case 12: return std::make_unique<FxLoudness>();
        case 13: return std::make_unique<FxCompSC>();
        case 14: return std::make_unique<FxDynFilter>();
        case 15: return std::make_unique<FxDucker>();
        case 16: return std::make_unique<FxDenoise>();
        case 17: return std::make_unique<FxHum>();
        case 18: return std::make_unique<FxDeplosive>();
        case 19: return std::make_unique<FxFeedback>();
        case 20: return std::make_unique<FxPitchCorr>();
        case 21: return std::make_unique<FxVoiceChanger>();
        case 22: return std::make_unique<FxTransposer>();
        case 23: return std::make_unique<FxMegaphone>();
        case 24: return std::make_unique<FxPhaser>();
        case 25: return std::make_unique<FxFlanger>();
        case 26: return std::make_unique<FxAutoPan>();
        case 27: return std::make_unique<FxAutoWah>();
        case 28: return std::make_unique<FxDimension>();
        case 29: return std::make_unique<FxBitcrusher>();
        case 30: return std::make_unique<FxPlate>();
        case 31: return std::make_unique<FxHall>();
        case 32: return std::make_unique<FxGateVerb>();
        case 33: return std::make_unique<FxNonLin>();
        case 34: return std::make_unique<FxEcho>();
        case 35: return std::make_unique<FxSampleDelay>();
        case 36: return std::make_unique<FxConsoleEQ>();
        case 37: return std::make_unique<FxPassiveEQ>();
        case 38: return std::make_unique<FxBassContour>();
        case 39: return std::make_unique<FxTape>();
        case 40: return std::make_unique<FxWarmer>();
        case 41: return std::make_unique<FxWidener>();
        case 42: return std::make_unique<FxTestTone>();
        case 43: return std::make_unique<FxUtility>();
        // The type that FxContext::router is meant for; that pointer is null by default.
        case 44: return std::make_unique<FxOutputRouter>();
        case 45: return std::make_unique<FxChorus>();
        case 46: return std::make_unique<FxDeesser>();
        case 47: return std::make_unique<FxHarmonizer>();
        case 48: return std::make_unique<FxParamEQ>();
        case 49: return std::make_unique<FxGate>();
        case 50: return std::make_unique<FxTempoDetect>();
        case 51: return std::make_unique<FxVUMeter>();
        case 52: return std::make_unique<FxSpectrum>();
        case 53: return std::make_unique<FxChannelStrip>();
        case 54: return std::make_unique<FxMasterBus>();
        // Reached by 0 to 7, negative ids and anything above 54, so callers have to test the
        // result. fxRow() differs here: for an unknown id such as 99 it falls back to row 0, so a
        // valid row does not imply an object.
        default: return nullptr;
    }
}

} // namespace vx
