#include "fuzz/grant_reference.h"

#include <algorithm>

#include "fuzz/fuzz_checks.h"
#include "patcher/ascii_case.h"
#include "tests/harness.h"

namespace clipgrant {

namespace {

// The block around the place where a code base goes: "...grant " and
// "{\n\tpermission ...".
const std::string kGrant = "grant ";
const std::string kBlockHead =
    kBlock.substr(0, kBlock.find(kGrant + "{") + kGrant.size());
const std::string kBlockTail = kBlock.substr(kBlockHead.size());
const std::string kCodeBaseOpen = "codeBase \"";
const std::string kLineBreak = "\r\n";

// Whether Java may read `url` as a code base in the block: an http://,
// https:// or file: URL of printable ASCII without '"' or '\', at most
// kLongestCodeBase characters.
bool AcceptedCodeBase(const std::string& url) {
  if (url.size() > kLongestCodeBase) return false;
  for (const char c : url) {
    if (c < '!' || c > '~' || c == '"' || c == '\\') return false;
  }
  for (const std::string scheme : {"http://", "https://", "file:"}) {
    if (url.size() > scheme.size() && StartsWith(AsciiLower(url), scheme)) {
      return true;
    }
  }
  return false;
}

// The length of the whole block at `at`, 0 for none; its code base in
// `found`, if given.
size_t BlockAt(const std::string& text, size_t at,
               std::string* found = nullptr) {
  if (text.compare(at, kBlockHead.size(), kBlockHead) != 0) return 0;
  // The code base runs to the next quote, if the grant names one.
  const size_t open = at + kBlockHead.size();
  std::string codebase;
  if (text.compare(open, kCodeBaseOpen.size(), kCodeBaseOpen) == 0) {
    const size_t url = open + kCodeBaseOpen.size();
    codebase = text.substr(url, text.find('"', url) - url);
  }
  const std::string block = BlockFor(codebase);
  const bool whole = (codebase.empty() || AcceptedCodeBase(codebase)) &&
                     text.compare(at, block.size(), block) == 0;
  if (found != nullptr) *found = codebase;
  return whole ? block.size() : 0;
}

}  // namespace

std::string BlockFor(const std::string& codebase) {
  if (codebase.empty()) return kBlock;
  return kBlockHead + kCodeBaseOpen + codebase + "\" " + kBlockTail;
}

Blocks FindBlocks(const std::string& text,
                  const std::vector<std::string>& only) {
  Blocks found;
  for (size_t i = 0; i < text.size();) {
    std::string codebase;
    const size_t length = BlockAt(text, i, &codebase);
    if (length > 0 && BlockAt(text, i + length - kLineBreak.size()) == 0) {
      if (only.empty() ||
          std::find(only.begin(), only.end(), codebase) != only.end()) {
        ++found.count;
        ++found.by_codebase[codebase];
      } else {
        found.rest += text.substr(i, length);
      }
      i += length;
      continue;
    }
    found.rest += text[i++];
  }
  return found;
}

bool HoldsBlock(const std::string& text, const std::string& codebase) {
  return text.find(BlockFor(codebase)) != std::string::npos;
}

}  // namespace clipgrant
