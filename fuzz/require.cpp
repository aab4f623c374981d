/*
 * Throws Violation with the rule's text and the input's first 200 bytes at most, each control or
 * non-ASCII byte written as \xHH, e.g. a NUL as \x00.
 */
#include <string>

#include "targets.h"

namespace nfpa::fuzz {

void require(bool holds, std::string_view what, std::string_view input) {
  if (holds) return;
  std::string shown;
  for (char c : input.substr(0, 200)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[u >> 4];
      shown += kHex[u & 15];
    } else {
      shown += c;
    }
  }
  throw Violation(std::string(what) + " for input \"" + shown + "\"");
}

}  // namespace nfpa::fuzz
