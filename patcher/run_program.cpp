#include "patcher/run_program.h"

#include <functional>

#include "patcher/command_line.h"
#include "patcher/exit_codes.h"
#include "patcher/failure_report.h"
#include "patcher/interactive/interactive_run.h"
#include "patcher/unattended/run_event.h"
#include "patcher/unattended/unattended_run.h"
#include "patcher/usage.h"

namespace clipgrant {

namespace {

// Runs `body` and writes out what it left buffered. A failure that escapes
// it is reported on standard error, and to the event log for an unattended
// run, and ends the program with exit code 1.
int Guarded(Run& run, bool unattended, const std::function<int()>& body) {
  try {
    const int exit_code = body();
    run.out.Flush();
    return exit_code;
  } catch (...) {
    FailureInfo failure = DescribeCurrentException();
    // What is still buffered goes out first; if that fails too, its error
    // is the one reported.
    try {
      run.out.Flush();
    } catch (...) {
      failure = DescribeCurrentException();
    }
    const std::string report = WriteFailureReport(run, failure);
    if (unattended) ReportStopped(run.events, report);
    return kExitFailure;
  }
}

int Dispatch(Run& run, const CommandLine& line) {
  if (!line.error.empty()) return ReportUsageError(run.std_handles, line.error);
  switch (line.options.mode) {
    case Mode::kInteractive:
      return RunToThePrompt(run);
    case Mode::kHelp:
      WriteHelp(run.out);
      return kExitDone;
    case Mode::kVersion:
      run.out.WriteLine(ProgramTitle());
      return kExitDone;
    case Mode::kUnattended:
      break;
  }
  return RunUnattended(run, line.options);
}

}  // namespace

int RunProgram(Run& run, const std::vector<std::string>& arguments) {
  const CommandLine line = ParseCommandLine(arguments);
  const bool unattended =
      line.error.empty() && line.options.mode == Mode::kUnattended;
  return Guarded(run, unattended, [&] { return Dispatch(run, line); });
}

}  // namespace clipgrant
