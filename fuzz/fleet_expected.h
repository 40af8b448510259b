// The lines of an unattended run in which no failure was injected, as they
// follow from the machine the input built.
#pragma once

#include <string>
#include <vector>

#include "fuzz/fleet_machine.h"
#include "fuzz/fleet_state.h"

namespace clipgrant {

// Every line between the first and the summary, for the drive as it was
// `before` the run, as the log shows them.
std::vector<std::string> ExpectedLines(Fleet& fleet, const Command& command,
                                       const DriveState& before);

}  // namespace clipgrant
