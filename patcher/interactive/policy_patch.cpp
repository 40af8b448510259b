/*
 * Appends the grant to code from everywhere, GrantBlock with an empty code base, all or nothing,
 * passing the success line in the append's callback.
 */
#include "patcher/interactive/policy_patch.h"

#include "patcher/grant_block.h"
#include "patcher/text/appending_text_file.h"

namespace clipgrant {

void AddAppletPermissions(FileSystem& files, TextOutput& out,
                          const std::string& path) {
  AppendAllOrNothing(files, path, GrantBlock(""), [&] {
    out.WriteLine("> " + path + " - Applet permissions successfully added.");
  });
}

}  // namespace clipgrant
