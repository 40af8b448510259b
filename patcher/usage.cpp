/*
 * The texts the program shows about itself: its title, the --help text, the usage line, and error
 * lines on standard error. WriteHelp puts the title before the help lines. ReportUsageError writes
 * the reason through ReportError and then the usage line, each through its own write-through
 * TextOutput on standard error, and returns kExitUsage.
 */
#include "patcher/usage.h"

#include "patcher/exit_codes.h"

namespace clipgrant {

namespace {

// One string serves both the help text and the line after a usage error, so the two cannot differ.
constexpr char kUsage[] =
    "Usage: clipgrant [--check | --ensure | --remove] [--codebase URL]... "
    "[--unrestricted] [--log FILE] [--no-java-ok] | --help | --version";

// One entry for each line, "" for an empty one; WriteHelp writes them in order after the title.
constexpr const char* kHelp[] = {
    "",
    "Lets Java applets use the system clipboard: adds a grant to the policy",
    "file java.policy of every Java Plug-in version registered in Windows.",
    "",
    kUsage,
    "",
    "  (no options)   add the grant to every policy file, report in colour",
    "                 and wait for Enter",
    "  --check        say for every version whether its policy file holds",
    "                 the grant; change nothing",
    "  --ensure       add the grant where it is missing",
    "  --remove       take out the grants this program added: every one,",
    "                 or those that --codebase and --unrestricted name",
    "  --codebase URL the grant for code from URL only (http://, https://",
    "                 or file:); may be given several times, or hold",
    "                 several URLs separated by spaces",
    "  --unrestricted the grant for code from everywhere, which --check and",
    "                 --ensure mean when no --codebase is given",
    "  --log FILE     append the lines to FILE as well, made when missing;",
    "                 FILE becomes FILE.1 once it reaches 1 MiB, and",
    "                 %VARIABLES% in its name are expanded",
    "  --no-java-ok   exit with 0, not 4, when there is no Java to patch",
    "  --help         this text (also -h, -? and /?)",
    "  --version      the version",
    "",
    "--check, --ensure and --remove walk the 64-bit and the 32-bit registry",
    "view, write one line per version and grant and a summary, and never",
    "wait. Exit codes:",
    "  0  every version found is in the wanted state",
    "  1  the run stopped early (report on standard error)",
    "  2  the command line is wrong; nothing was read or changed",
    "  3  at least one version is not in the wanted state, or failed",
    "  4  no Java to patch: no version registered, or only leftovers",
    "  5  the --log file cannot be opened; nothing was read or changed",
};

}  // namespace

std::string ProgramTitle() {
  // The word size is that of a pointer: 8 bytes give "64-bit", 4 give "32-bit", so the title tells
  // which build is running.
  return std::string("clipgrant ") + CLIPGRANT_VERSION + " (" +
         std::to_string(sizeof(void*) * 8) + "-bit)";
}

void WriteHelp(TextOutput& out) {
  out.WriteLine(ProgramTitle());
  for (const char* line : kHelp) out.WriteLine(line);
}

// The line is returned so that a caller can record the same text elsewhere, as RunUnattended hands
// it to ReportStopped.
std::string ReportError(StdHandles& handles, const std::string& reason) {
  StdStreamWriter stderr_writer(handles, StdStream::kError);
  TextOutput err(stderr_writer, /*write_through=*/true);
  const std::string line = "clipgrant: " + reason;
  err.WriteLine(line);
  return line;
}

int ReportUsageError(StdHandles& handles, const std::string& reason) {
  ReportError(handles, reason);
  // ReportError's writer is gone once it returns, so the usage line goes out through a new writer,
  // in a write of its own.
  StdStreamWriter stderr_writer(handles, StdStream::kError);
  TextOutput err(stderr_writer, /*write_through=*/true);
  err.WriteLine(kUsage);
  return kExitUsage;
}

}  // namespace clipgrant
