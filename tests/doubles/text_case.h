#pragma once

#include <string>

namespace clipgrant {

// ASCII-only case folding, enough for the doubles' names and paths.
inline std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace clipgrant
