#include "selftest/SelfTest.h"
#include "selftest/KeptConsoles.h"
#include "selftest/SelfTestRun.h"

#include <cstdio>

namespace vx::selftest
{

void runSelfTest()
{
    Run run;

    // The checks' fixed order; a group's checks may rely on what earlier groups left in the
    // first engine.
    checksInsertChainToPadFile (run);
    checksDuckingToMultitrack (run);
    checksMigrationToSyncDelay (run);
    checksEffects (run);
    {
        KeptConsoles kept;
        checksMultiCoreToProject (run, kept);
        checksWidthToTalkback (run, kept);
        checksRemoteToMaster (run, kept);
    }
    checksPresetsToSpectrum (run);

    // Hosted instances go before any plug-in host does.
    run.removeHostedPlugins();

    const auto text = run.report() + "\n";
    std::fputs (text.toRawUTF8(), stderr);
    std::fflush (stderr);
}

} // namespace vx::selftest
