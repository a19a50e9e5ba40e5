/*
 * Leaves the insert tab empty; link instead of MasterInserts.cpp, never both.
 */
#include "console/MasterPanel.h"
namespace vx {
void MasterPanel::buildIns() {}
void MasterPanel::layoutIns (int, int, int, int) {}
}
