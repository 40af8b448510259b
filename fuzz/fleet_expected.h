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

// Whether a line of --remove about a file that an earlier key of the run
// had it rewrite reads that file afresh. The swap gives the file the
// identity of its replacement, so a later key that leads to it is not known
// to lead to the same file: it reads the file again and finds no grant to
// remove, or, where taking the blocks out joined the text around them into
// a new one, rewrites it once more. The line the program owes there is
// "same file as ...", and the file is to be rewritten once; until the
// program gives them, such a line is taken for what it says of the file as
// it then is.
bool ReadsRewrittenFile(const std::string& outcome, bool rewritten);

}  // namespace clipgrant
