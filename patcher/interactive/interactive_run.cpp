/*
 * Runs the interactive session top to bottom: clear the screen, patch every plug-in version, then
 * a blank line, the restart notice only when a file kept the block, and the Enter prompt.
 */
#include "patcher/interactive/interactive_run.h"

#include "patcher/exit_codes.h"
#include "patcher/interactive/installation_walk.h"
#include "patcher/text/std_input.h"

namespace clipgrant {

namespace {

// The CR LF inside makes it two lines on the screen.
constexpr char kNotFound[] =
    "Java Plug-in section does not found in registry.\r\n"
    "Please, install JRE 1.3 or higher.";
constexpr char kRestartNotice[] =
    "Changes will take effect after you restart your browser.";
constexpr char kPrompt[] = "Press <Enter> to continue...";

}  // namespace

int RunToThePrompt(Run& run) {
  run.crt.ClearScreen();
  const PatchOutcome outcome = PatchInstalledPlugins(run);
  // Written while the walk's error colour is still in force, so it shows in red.
  if (!outcome.plugin_key_opened) run.out.WriteLine(kNotFound);
  run.out.WriteLine("");
  if (outcome.PermissionsAdded) {
    run.crt.SetTextAttribute(kYellow);
    run.out.WriteLine(kRestartNotice);
    run.out.WriteLine("");
  }
  run.crt.SetTextAttribute(kBrightWhite);
  run.out.Write(kPrompt);
  SkipInputLine(run.std_handles);
  // Per-version errors do not change the exit code; only a raised failure ends the run otherwise.
  return kExitDone;
}

}  // namespace clipgrant
