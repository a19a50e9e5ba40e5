#pragma once
// The "--selftest" run: builds private consoles, drives their audio callback on the calling
// (message) thread and writes the report "SELFTEST" with one line per check to standard error.
// It opens no audio device and shows no window; it has no verdict.

namespace vx::selftest
{

class Run;

void runSelfTest();

// The groups of checks, in the order they run; each adds its lines to the run.
void checksInsertChainToPadFile (Run&);       // 1 to 4
void checksDuckingToMultitrack (Run&);        // 5 to 8
void checksMigrationToSyncDelay (Run&);       // 9 to 15

} // namespace vx::selftest
