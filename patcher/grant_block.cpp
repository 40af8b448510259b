#include "patcher/grant_block.h"

#include <algorithm>
#include <functional>

#include "patcher/ascii_case.h"

namespace clipgrant {

namespace {

// The block around its grant line's code base. It starts with a line break
// so that the comment stands on a line of its own even when the file's last
// line has none; the lone LF after the opening brace is part of what the
// block has always looked like.
constexpr std::string_view kHead =
    "\r\n// added for the QX: applet permissions to work with system "
    "clipboard\r\n\r\ngrant ";
constexpr std::string_view kEveryone = "{";
constexpr std::string_view kCodeBaseOpen = "codeBase \"";
constexpr std::string_view kCodeBaseClose = "\" {";
constexpr std::string_view kTail =
    "\n\tpermission java.awt.AWTPermission \"accessClipboard\";\r\n};\r\n";
constexpr std::string_view kLineEnd = "\r\n";

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(text[i]) != prefix[i]) return false;
  }
  return true;
}

enum class Match { kYes, kNo, kTooShort };

// Whether `text` holds `literal` at `*position`, which moves past it.
Match Expect(std::string_view text, size_t* position,
             std::string_view literal) {
  const std::string_view rest = text.substr(*position);
  const size_t available = std::min(rest.size(), literal.size());
  if (rest.compare(0, available, literal, 0, available) != 0) return Match::kNo;
  if (available < literal.size()) return Match::kTooShort;
  *position += literal.size();
  return Match::kYes;
}

// Reads one block at the start of `text`.
Match ReadBlock(std::string_view text, size_t* length,
                std::string_view* codebase) {
  size_t position = 0;
  *codebase = {};
  Match match = Expect(text, &position, kHead);
  if (match != Match::kYes) return match;
  match = Expect(text, &position, kEveryone);
  if (match == Match::kNo) {
    match = Expect(text, &position, kCodeBaseOpen);
    if (match != Match::kYes) return match;
    const size_t url_start = position;
    const size_t quote = text.find('"', url_start);
    if (quote == std::string_view::npos) {
      return text.size() - url_start > kMaxCodeBaseLength ? Match::kNo
                                                          : Match::kTooShort;
    }
    *codebase = text.substr(url_start, quote - url_start);
    if (!IsAcceptableCodeBase(*codebase)) return Match::kNo;
    position = quote;
    match = Expect(text, &position, kCodeBaseClose);
  }
  if (match != Match::kYes) return match;
  match = Expect(text, &position, kTail);
  *length = position;
  return match;
}

}  // namespace

std::string GrantBlock(std::string_view codebase) {
  std::string block(kHead);
  if (codebase.empty()) {
    block += kEveryone;
  } else {
    block.append(kCodeBaseOpen).append(codebase).append(kCodeBaseClose);
  }
  return block.append(kTail);
}

bool IsAcceptableCodeBase(std::string_view url) {
  if (url.size() > kMaxCodeBaseLength) return false;
  for (const char c : url) {
    if (c < '!' || c > '~' || c == '"' || c == '\\') return false;
  }
  for (const std::string_view scheme : {"http://", "https://", "file:"}) {
    if (StartsWithIgnoringCase(url, scheme) && url.size() > scheme.size()) {
      return true;
    }
  }
  return false;
}

void GrantBlockScanner::Feed(std::string_view text) {
  pending_.append(text);
  Scan(/*at_end=*/false);
}

void GrantBlockScanner::Finish() { Scan(/*at_end=*/true); }

void GrantBlockScanner::Scan(bool at_end) {
  static const std::boyer_moore_horspool_searcher<std::string_view::iterator>
      kFindHead(kHead.begin(), kHead.end());
  const std::string_view text = pending_;
  size_t handed_on = 0;  // text before this is gone to the callbacks
  size_t search_from = 0;
  for (;;) {
    const auto hit =
        std::search(text.begin() + search_from, text.end(), kFindHead);
    if (hit == text.end()) {
      // The last bytes may be the start of a head that the next piece ends.
      const size_t partial = std::min(text.size(), kHead.size() - 1);
      const size_t hold_from =
          at_end ? text.size() : std::max(handed_on, text.size() - partial);
      KeepText(text.substr(handed_on, hold_from - handed_on));
      handed_on = hold_from;
      break;
    }
    const size_t start = static_cast<size_t>(hit - text.begin());
    size_t length = 0;
    std::string_view codebase;
    const Match match = ReadBlock(text.substr(start), &length, &codebase);
    if (match == Match::kYes) {
      // A block whose last line break is where the next block starts, as
      // when an editor dropped the line break at the end of the file and a
      // block was added after it, is not one this program wrote: the later
      // block is, and the earlier text stays.
      size_t next_length = 0;
      std::string_view next_codebase;
      const Match next =
          ReadBlock(text.substr(start + length - kLineEnd.size()), &next_length,
                    &next_codebase);
      if (next == Match::kTooShort && !at_end) {
        KeepText(text.substr(handed_on, start - handed_on));
        handed_on = start;
        break;
      }
      if (next == Match::kYes) {
        search_from = start + 1;
        continue;
      }
      KeepText(text.substr(handed_on, start - handed_on));
      FoundBlock(codebase);
      handed_on = search_from = start + length;
    } else if (match == Match::kTooShort && !at_end) {
      KeepText(text.substr(handed_on, start - handed_on));
      handed_on = start;
      break;
    } else {
      search_from = start + 1;
    }
  }
  pending_.erase(0, handed_on);
}

}  // namespace clipgrant
