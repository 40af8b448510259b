#include "patcher/interactive/policy_patch.h"

#include "patcher/grant_block.h"
#include "patcher/text/appending_text_file.h"

namespace clipgrant {

void AppendGrantBlock(Run& run, const std::string& path, std::string_view block,
                      const std::function<void()>& announce) {
  AppendingTextFile file(run.files, path);
  file.Open();
  file.Write(block);
  // The order matters. The file is closed first, so that the success line
  // comes only once every byte reached it; the append is committed only
  // after that line is out, so that a line that cannot be written still
  // undoes an append that is closed already.
  file.Close();
  announce();
  file.Commit();
}

void AddAppletPermissions(Run& run, const std::string& path) {
  AppendGrantBlock(run, path, GrantBlock(""), [&] {
    run.out.WriteLine("> " + path +
                      " - Applet permissions successfully added.");
  });
  // The flag makes the run tell the user to restart the browser: it follows
  // the commit.
  run.PermissionsAdded = true;
}

}  // namespace clipgrant
