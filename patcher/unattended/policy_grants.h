#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "patcher/platform/file_system.h"

namespace clipgrant {

// Whether the open file holds the block for `codebase` (empty: the grant
// to code from everywhere). It is read from its start in pieces of
// `piece_size` bytes, up to the block or to its end, in memory that does not
// grow with it. Failures raise I/O errors.
bool HoldsGrant(File& file, std::string_view codebase, uint32_t piece_size);

// How many blocks this program wrote, for any code base, the file holds,
// read to its end in pieces of `piece_size` bytes.
int CountGrants(File& file, uint32_t piece_size);

// What a rewrite without this program's blocks did.
struct RemovedGrants {
  int blocks = 0;  // how many went
  // The file now at the path, which is the new one: another file to
  // Windows than the one that was there.
  FileIdentity file{};
};

// Rewrites the policy file at `path` without the blocks this program
// wrote, all or nothing: the new text is written beside the file and then
// swapped in, so that the file keeps its attributes and security and is
// either all old or all new. The file is read in pieces of `piece_size`.
// Failures raise I/O errors, and leave the file as it was and nothing beside
// it.
RemovedGrants RemoveGrants(FileSystem& files, const std::string& path,
                           uint32_t piece_size);

}  // namespace clipgrant
