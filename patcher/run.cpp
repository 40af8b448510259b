#include "patcher/run.h"

#include <functional>

#include "patcher/command_line.h"
#include "patcher/failure_report.h"
#include "patcher/installation_walk.h"
#include "patcher/text/std_input.h"
#include "patcher/unattended/unattended_run.h"
#include "patcher/usage.h"

namespace clipgrant {

namespace {

// The CR LF inside makes it two lines on the screen.
constexpr char kNotFound[] =
    "Java Plug-in section does not found in registry.\r\n"
    "Please, install JRE 1.3 or higher.";
constexpr char kRestartNotice[] =
    "Changes will take effect after you restart your browser.";
constexpr char kPrompt[] = "Press <Enter> to continue...";

void RunToThePrompt(Run& run) {
  run.crt.ClearScreen();
  if (!PatchInstalledPlugins(run)) run.out.WriteLine(kNotFound);
  run.out.WriteLine("");
  if (run.PermissionsAdded) {
    run.crt.SetTextAttribute(kYellow);
    run.out.WriteLine(kRestartNotice);
    run.out.WriteLine("");
  }
  run.crt.SetTextAttribute(kBrightWhite);
  run.out.Write(kPrompt);
  SkipInputLine(run.std_handles);
}

// Runs `body` and writes out what it left buffered. A failure that escapes
// it is reported on standard error and ends the program with exit code 1.
int Guarded(Run& run, const std::function<int()>& body) {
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
    WriteFailureReport(run, failure);
    return kExitFailure;
  }
}

}  // namespace

Run::Run(Console& console, Registry& registry, FileSystem& files,
         StdHandles& std_handles, Locale& locale, ModuleLookup& modules,
         SystemInfo& system)
    : registry(registry),
      files(files),
      std_handles(std_handles),
      locale(locale),
      modules(modules),
      system(system),
      crt(console),
      stdout_writer(std_handles, StdStream::kOutput),
      out(stdout_writer, std_handles.IsCharacterDevice(StdStream::kOutput)) {}

int RunProgram(Run& run, const std::vector<std::string>& arguments) {
  const CommandLine line = ParseCommandLine(arguments);
  if (!line.error.empty())
    return Guarded(run, [&] { return ReportUsageError(run, line.error); });
  switch (line.options.mode) {
    case Mode::kInteractive:
      return Guarded(run, [&] {
        RunToThePrompt(run);
        return 0;
      });
    case Mode::kHelp:
      return Guarded(run, [&] {
        WriteHelp(run);
        return 0;
      });
    case Mode::kVersion:
      return Guarded(run, [&] {
        run.out.WriteLine(ProgramTitle());
        return 0;
      });
    case Mode::kCheck:
    case Mode::kEnsure:
    case Mode::kRemove:
      break;
  }
  return Guarded(run, [&] { return RunUnattended(run, line.options); });
}

}  // namespace clipgrant
