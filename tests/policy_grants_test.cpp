#include "patcher/unattended/policy_grants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "patcher/grant_block.h"
#include "tests/harness.h"

namespace clipgrant {
namespace {

const std::string kPolicy = "C:\\jre\\lib\\security\\java.policy";
const std::string kCodeBase = "https://apps.example.com/-";

// How many bytes before a block of `block` bytes make it end `into` bytes
// into a piece.
size_t Before(size_t block, uint32_t piece, size_t into) {
  return (piece - (block - into) % piece) % piece;
}

// A block that falls across pieces must still be found by the search and
// by the removal, each of which holds back the end of a piece for the next:
// the block starting at a piece's last byte, ending one byte into a piece,
// and ending with a piece.
TEST(PolicyGrants, FindsAndRemovesABlockAcrossSmallPieces) {
  for (const std::string& codebase : {std::string(), kCodeBase}) {
    const std::string block = GrantBlock(codebase);
    for (const uint32_t piece : {1u, 7u, 100u}) {
      struct Where {
        const char* name;
        size_t before;
      };
      const Where wheres[] = {
          {"starts at a piece's last byte", piece - 1},
          {"ends a byte into a piece", Before(block.size(), piece, 1)},
          {"ends with a piece", Before(block.size(), piece, 0)},
      };
      for (const Where& where : wheres) {
        SCOPED_TRACE(std::string(where.name) + " in pieces of " +
                     std::to_string(piece) + ", code base \"" + codebase +
                     "\"");
        const std::string text = std::string(where.before, '#');
        const std::string tail = "\r\n// the end\r\n";
        Harness h;
        h.files.AddFile(kPolicy, text + block + tail);
        uint32_t error = 0;
        EXPECT_EQ(HoldsGrants(*h.files.Open(kPolicy, FileAccess::kRead, &error),
                              {codebase}, piece),
                  std::vector<bool>{true});
        const GrantCounts one = {{codebase, 1}};
        EXPECT_EQ(CountGrants(*h.files.Open(kPolicy, FileAccess::kRead, &error),
                              piece),
                  one);
        EXPECT_EQ(RemoveGrants(h.files, kPolicy, {}, piece).blocks, one);
        EXPECT_EQ(h.Content(kPolicy), text + tail);
        // In those pieces and no larger ones.
        EXPECT_EQ(*std::max_element(h.files.reads.begin(), h.files.reads.end()),
                  piece);
      }
    }
  }
}

}  // namespace
}  // namespace clipgrant
