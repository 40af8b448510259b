#include "patcher/interactive/policy_patch.h"

#include "patcher/grant_block.h"
#include "patcher/text/appending_text_file.h"

namespace clipgrant {

void AddAppletPermissions(Run& run, const std::string& path) {
  AppendAllOrNothing(run.files, path, GrantBlock(""), [&] {
    run.out.WriteLine("> " + path +
                      " - Applet permissions successfully added.");
  });
  // The flag makes the run tell the user to restart the browser: it follows
  // the commit.
  run.PermissionsAdded = true;
}

}  // namespace clipgrant
