/*
 * Tests the grant block text, the check on code-base URLs, and GrantBlockScanner. The scanner is
 * fed text in pieces and splits it into kept text and exact blocks. Recorder subclasses the
 * scanner to collect what it keeps and the code base of each block it finds, with an empty string
 * standing for the unlimited block. MakeSample builds text full of near misses and real blocks.
 * One test feeds it in pieces of several sizes and expects the same result each time; another
 * bounds how much the scanner holds back.
 */
#include "patcher/grant_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace clipgrant {
namespace {

class Recorder : public GrantBlockScanner {
 public:
  std::string kept;
  std::vector<std::string> blocks;

 protected:
  void KeepText(std::string_view text) override { kept.append(text); }
  void FoundBlock(std::string_view codebase) override {
    blocks.emplace_back(codebase);
  }
};

TEST(GrantBlock, IsTheInteractiveBlockOrTheSameLimitedToACodeBase) {
  EXPECT_EQ(GrantBlock(""), kBlock);
  std::string limited = kBlock;
  // 7 is the length of "grant {"; the limited block differs from kBlock only there.
  limited.replace(limited.find("grant {"), 7,
                  "grant codeBase \"https://apps.example.com/-\" {");
  EXPECT_EQ(GrantBlock("https://apps.example.com/-"), limited);
}

TEST(GrantBlock, AcceptsOnlyWebAndFileUrlsThatAPolicyFileCanQuote) {
  for (const std::string& url : std::vector<std::string>{
           "http://a", "https://apps.example.com/app/-", "HTTPS://A/",
           "file:/C:/apps/-", "https://a/~x?y=1&z=%22",
           "https://" + std::string(kMaxCodeBaseLength - 8, 'a')}) {
    EXPECT_TRUE(IsAcceptableCodeBase(url)) << url;
  }
  for (const std::string& url : std::vector<std::string>{
           "", "http://", "https://", "file:", "ftp://a", "apps.example.com",
           "https://a b", "https://a\"b", "https://a\\b", "https://a\tb",
           "https://a\x7F", "https://\xE4", std::string("https://a\0b", 11),
           "https://" + std::string(kMaxCodeBaseLength - 7, 'a')}) {
    EXPECT_FALSE(IsAcceptableCodeBase(url)) << url;
  }
}

// Text in which only exact blocks count: each near miss stays text.
struct Sample {
  std::string text;
  std::string kept;
  std::vector<std::string> blocks;
};

Sample MakeSample() {
  const std::string everyone = GrantBlock("");
  const std::string limited = GrantBlock("https://apps.example.com/-");
  std::string crlf_inside = everyone;
  // A CR LF after "grant {", where the block has a bare LF, makes the block inexact.
  crlf_inside.replace(crlf_inside.find("{\n"), 2, "{\r\n");
  std::string bad_url = limited;
  // A space in the URL makes the code base unacceptable, so this block is plain text.
  bad_url.replace(bad_url.find("apps."), 5, "ap s.");
  // head is everything before the first '{'. The misses below are that head with empty braces,
  // with an unclosed URL, cut short, and missing its first two bytes after a line break.
  const std::string head = everyone.substr(0, everyone.find('{'));
  const std::vector<std::string> misses = {
      crlf_inside,        bad_url,
      head + "{}\r\n",    head + "codeBase \"https://x/",
      head.substr(0, 40), "\r\n" + head.substr(2, 30)};
  Sample sample;
  for (const std::string& miss : misses) {
    sample.text += "old" + miss;
    sample.kept += "old" + miss;
  }
  // Three whole blocks are found in a row. The "grant {};" after them is an ordinary grant and
  // stays text.
  sample.text += everyone + "mid" + limited + limited + "grant {};\r\n";
  sample.kept += "midgrant {};\r\n";
  sample.blocks = {"", "https://apps.example.com/-",
                   "https://apps.example.com/-"};
  // Blocks that lost their last line break, each to the block after it:
  // only the last is one this program wrote.
  const std::string cut = everyone.substr(0, everyone.size() - 2);
  sample.text += cut + cut + everyone + "end";
  sample.kept += cut + cut + "end";
  sample.blocks.push_back("");
  // A block cut short at the end of the file is text too.
  sample.text += everyone.substr(0, everyone.size() - 1);
  sample.kept += everyone.substr(0, everyone.size() - 1);
  return sample;
}

TEST(GrantBlockScanner, FindsExactBlocksWhereverThePiecesBreak) {
  const Sample sample = MakeSample();
  // The sizes include 143, one byte more than the 142-byte kBlock, and the whole text as a single
  // piece.
  for (const size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{100},
                             size_t{143}, sample.text.size()}) {
    Recorder recorder;
    for (size_t at = 0; at < sample.text.size(); at += piece) {
      recorder.Feed(std::string_view(sample.text).substr(at, piece));
    }
    recorder.Finish();
    EXPECT_EQ(recorder.kept, sample.kept) << "pieces of " << piece;
    EXPECT_EQ(recorder.blocks, sample.blocks) << "pieces of " << piece;
  }
}

TEST(GrantBlockScanner, HoldsBackNoMoreThanABlockCanSpan) {
  const std::string block = GrantBlock(std::string(kMaxCodeBaseLength, 'x'));
  // A block with the longest acceptable code base, plus 16 bytes of slack, is the most the scanner
  // may hold back.
  const size_t longest = block.size() + 16;  // "https://" and then some
  // Heads that never end in a block, and a limited block whose URL runs on.
  std::string text;
  const std::string everyone = GrantBlock("");
  const std::string head = everyone.substr(0, everyone.find('{'));
  while (text.size() < 1 << 20) text += head + "codeBase \"https://" + "y";
  text += std::string(kMaxCodeBaseLength * 3, 'z');
  Recorder recorder;
  size_t fed = 0;
  for (size_t at = 0; at < text.size(); at += 4096) {
    const std::string_view piece = std::string_view(text).substr(at, 4096);
    recorder.Feed(piece);
    fed += piece.size();
    // What has been fed but not yet kept is what the scanner holds back. It must stay within
    // longest after every 4096-byte piece.
    ASSERT_LE(fed - recorder.kept.size(), longest) << "after " << fed;
  }
  recorder.Finish();
  // No block ever completes, so after Finish every byte is kept.
  EXPECT_EQ(recorder.kept, text);
  EXPECT_TRUE(recorder.blocks.empty());
}

}  // namespace
}  // namespace clipgrant
