#pragma once

namespace clipgrant {

// The program's exit codes: the first two for every mode, kExitUsage for a
// command line that makes no sense, the others for the unattended modes.
// --help lists them for the user.
constexpr int kExitDone = 0;
constexpr int kExitFailure = 1;  // the run stopped early; see the report
constexpr int kExitUsage = 2;
constexpr int kExitNotDone = 3;
constexpr int kExitNoPlugin = 4;
constexpr int kExitNoLog = 5;  // the --log file cannot be opened

}  // namespace clipgrant
