#include "patcher/policy_patch.h"

#include "patcher/text/appending_text_file.h"

namespace clipgrant {

namespace {

// Written as three lines. The comment starts with a line break so that it
// stands on a line of its own even when the file's last line has none; the
// lone LF after "grant {" is part of what the block has always looked like.
constexpr char kComment[] =
    "\r\n// added for the QX: applet permissions to work with system clipboard";
constexpr char kGrant[] =
    "grant {\n\tpermission java.awt.AWTPermission \"accessClipboard\";\r\n};";

}  // namespace

void AddAppletPermissions(Run& run, const std::string& path) {
  AppendingTextFile file(run.files, path);
  file.Open();
  file.WriteLine(kComment);
  file.WriteLine("");
  file.WriteLine(kGrant);
  // The order matters. The file is closed first, so that the success line
  // comes only once every byte reached it; the append is committed only
  // after that line is out, so that a line that cannot be written still
  // undoes an append that is closed already; and the flag, which makes the
  // run tell the user to restart the browser, follows the commit.
  file.Close();
  run.out.WriteLine("> " + path + " - Applet permissions successfully added.");
  file.Commit();
  run.PermissionsAdded = true;
}

}  // namespace clipgrant
