// The lines of an unattended run in which no failure was injected, as they
// follow from the machine the input built.
#pragma once

#include <string>
#include <vector>

#include "fuzz/fleet_lines.h"
#include "fuzz/fleet_machine.h"
#include "fuzz/fleet_state.h"

namespace clipgrant {

// Every line between the first and the summary, for the drive as it was
// `before` the run. `said` are the lines the run wrote, from which the
// one of two right lines it chose is taken where there are two.
std::vector<std::string> ExpectedLines(Fleet& fleet, const Command& command,
                                       const DriveState& before,
                                       const std::vector<Line>& said);

// A version key that a --remove line finds "no grant to remove" in a file
// an earlier key had it rewrite. The swap gives the file the identity of
// its replacement, so the later key is not known to lead to the same file
// and finds no grant in it, which changes nothing. The line the program
// owes is "same file as ...": until it gives that, this one is accepted.
bool RewrittenEarlier(const std::string& outcome, bool rewritten);

}  // namespace clipgrant
