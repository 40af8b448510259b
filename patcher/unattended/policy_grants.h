#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "patcher/platform/file_system.h"

namespace clipgrant {

// For each code base (empty: the grant to code from everywhere), whether
// the open file holds its block. The file is read once, from its start in
// pieces of `piece_size` bytes, up to the last block found or to its end,
// in memory that does not grow with it. Failures raise I/O errors.
std::vector<bool> HoldsGrants(File& file,
                              const std::vector<std::string>& codebases,
                              uint32_t piece_size);

// How many blocks this program wrote a file holds, by code base (empty for
// the grant to code from everywhere).
using GrantCounts = std::map<std::string, int>;

// The blocks this program wrote, for any code base, that the file holds,
// read to its end in pieces of `piece_size` bytes.
GrantCounts CountGrants(File& file, uint32_t piece_size);

// What a rewrite without this program's blocks did.
struct RemovedGrants {
  GrantCounts blocks;  // those that went
  // The file now at the path, which is the new one: another file to
  // Windows than the one that was there.
  FileIdentity file{};
};

// Rewrites the policy file at `path` without the blocks this program wrote
// for the code bases given, or without every one of them when none is
// given; the others stay as they are. All or nothing: the new text is
// written beside the file and then swapped in, so that the file keeps its
// attributes and security and is either all old or all new. The file is
// read in pieces of `piece_size`. Failures raise I/O errors, and leave the
// file as it was and nothing beside it.
RemovedGrants RemoveGrants(FileSystem& files, const std::string& path,
                           const std::vector<std::string>& codebases,
                           uint32_t piece_size);

}  // namespace clipgrant
