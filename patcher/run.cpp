#include "patcher/run.h"

#include "console/color_crt.h"
#include "patcher/context.h"
#include "patcher/failure_report.h"
#include "patcher/installation_walk.h"
#include "patcher/policy_patch.h"
#include "patcher/text/std_input.h"
#include "patcher/text/text_output.h"

namespace clipgrant {

namespace {

// The CR LF inside makes it two lines on the screen.
constexpr char kNotFound[] =
    "Java Plug-in section does not found in registry.\r\n"
    "Please, install JRE 1.3 or higher.";
constexpr char kRestartNotice[] =
    "Changes will take effect after you restart your browser.";
constexpr char kPrompt[] = "Press <Enter> to continue...";

void Run(const Platform& platform, ColorCRT& crt, TextOutput& out) {
  crt.ClearScreen();
  PermissionsAdded = false;
  const Context context{platform.registry, platform.files, platform.locale,
                        crt, out};
  if (!PatchInstalledPlugins(context)) out.WriteLine(kNotFound);
  out.WriteLine("");
  if (PermissionsAdded) {
    crt.SetTextAttribute(kYellow);
    out.WriteLine(kRestartNotice);
    out.WriteLine("");
  }
  crt.SetTextAttribute(kBrightWhite);
  out.Write(kPrompt);
  SkipInputLine(platform.std_handles);
}

}  // namespace

int RunProgram(const Platform& platform) {
  ColorCRT crt(platform.console);
  StdStreamWriter stdout_writer(platform.std_handles, StdStream::kOutput);
  // On a console every statement goes out at once, in its own colour; a
  // file or a pipe gets whole buffers.
  TextOutput out(stdout_writer,
                 platform.std_handles.IsCharacterDevice(StdStream::kOutput));
  try {
    Run(platform, crt, out);
    out.Flush();
    return 0;
  } catch (...) {
    FailureInfo failure = DescribeCurrentException();
    // What is still buffered goes out first; if that fails too, its error
    // is the one reported.
    try {
      out.Flush();
    } catch (...) {
      failure = DescribeCurrentException();
    }
    WriteFailureReport(platform, failure);
    return 1;
  }
}

}  // namespace clipgrant
