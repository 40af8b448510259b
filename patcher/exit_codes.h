#pragma once

namespace clipgrant {

// The program's exit codes: the first two for every mode, kExitUsage for a
// command line that makes no sense, the last two for what the unattended
// modes found. --help lists them for the user.
constexpr int kExitDone = 0;
constexpr int kExitFailure = 1;  // the run stopped early; see the report
constexpr int kExitUsage = 2;
constexpr int kExitNotDone = 3;
constexpr int kExitNoPlugin = 4;

}  // namespace clipgrant
