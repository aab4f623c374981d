// The bearer tokens that callers of the service may present, one per line of a file.
//
// Only the tokens' SHA-256 digests are kept. A presented token is digested too and compared
// with every stored digest, all of them, byte for byte without an early exit: the time taken
// depends on neither the contents nor the length of any stored token, so that a caller cannot
// find one out by timing refusals. No token ever goes into a message or a log.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nfpa::service {

class TokenFile {
 public:
  // Reads the file: one token a line, blanks and CR around it removed; empty lines and lines
  // starting with '#' are skipped. Throws std::runtime_error, naming the file, when it cannot
  // be read or holds no token.
  explicit TokenFile(std::string path);

  // Reads the file again (after an operator changed it). On failure the tokens read before
  // stay in force and the error is thrown as by the constructor.
  void reload();

  // Whether an Authorization header value is "Bearer TOKEN" with one of the file's tokens: the
  // scheme in any case, one or more spaces before the token. Safe on many threads at once, and
  // while another thread reloads.
  bool accepts(std::string_view authorization) const;

  std::size_t size() const;  // the number of tokens

 private:
  using Digest = std::array<unsigned char, 32>;
  using Digests = std::vector<Digest>;

  std::string path_;
  // Replaced whole by reload(); accepts() works on the set it loaded, which lives on while it
  // does even when a reload replaces it meanwhile.
  std::atomic<std::shared_ptr<const Digests>> digests_;
};

}  // namespace nfpa::service
