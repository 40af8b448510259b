// The blocks this program writes, found the plain way: the whole text in
// memory, tried at every place from left to right. The fuzzer judges the
// program's scanner, which reads a file piece by piece, and what the
// unattended modes make of a file, against this.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace clipgrant {

// The block for `codebase` (empty: the grant to code from everywhere), made
// from the tests' own copy of the block.
std::string BlockFor(const std::string& codebase);

// The longest code base Java reads in the block.
constexpr size_t kLongestCodeBase = 2048;

struct Blocks {
  int count = 0;
  std::map<std::string, int> by_codebase;  // of those counted
  std::string rest;                        // the text without them
};

// Every whole block, for any accepted code base or none, each taken where
// it starts, the leftmost first. A block whose last line break is where a
// whole block begins is no block (an editor dropped the line break at the
// end of the file and a block was added after it): the later one is, and
// the earlier one, without that line break, is text. With code bases in
// `only` (empty for the grant to code from everywhere), the blocks of the
// others count for nothing and stay in the rest.
Blocks FindBlocks(const std::string& text,
                  const std::vector<std::string>& only = {});

// Whether the text holds the block for `codebase` anywhere, as bytes, even
// where FindBlocks finds no block there.
bool HoldsBlock(const std::string& text, const std::string& codebase);

}  // namespace clipgrant
