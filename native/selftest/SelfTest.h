#pragma once
// The "--selftest" run: builds private consoles, drives their audio callback on the calling
// (message) thread and writes the report "SELFTEST" with one line per check to standard error.
// It opens no audio device and shows no window; it has no verdict.

namespace vx::selftest
{

class Run;
struct KeptConsoles;

void runSelfTest();

// The groups of checks, in the order they run; each adds its lines to the run.
void checksInsertChainToPadFile (Run&);       // 1 to 4
void checksDuckingToMultitrack (Run&);        // 5 to 8
void checksMigrationToSyncDelay (Run&);       // 9 to 15
void checksEffects (Run&);                    // 16 to 25
// 26 to 39: consoles that checks 29 and 30 build are kept until just after check 36.
void checksMultiCoreToProject (Run&, KeptConsoles&); // 26 to 29
void checksWidthToTalkback (Run&, KeptConsoles&);    // 30 to 35
void checksRemoteToMaster (Run&, KeptConsoles&);     // 36 to 39
void checksPresetsToSpectrum (Run&);          // 40 to 42

} // namespace vx::selftest
