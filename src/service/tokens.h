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
  // be read or holds no token (a service started with no token is a mistake).
  explicit TokenFile(std::string path);

  // Reads the file again (after an operator changed it) and answers how many tokens it holds.
  // A file that holds none is how an operator revokes every token: from then on no caller is
  // admitted. A file that cannot be read leaves the tokens read before in force, and the error
  // is thrown as by the constructor.
  std::size_t reload();

  // Whether an Authorization header value is "Bearer TOKEN" with one of the file's tokens: the
  // scheme in any case, one or more spaces before the token. Safe on many threads at once, and
  // while another thread reloads.
  bool accepts(std::string_view authorization) const;

  std::size_t size() const;  // the number of tokens

 private:
  using Digest = std::array<unsigned char, 32>;
  using Digests = std::vector<Digest>;

  // Reads the file into a new set; throws when it cannot be read.
  std::shared_ptr<const Digests> read() const;

  std::string path_;
  // Replaced whole by reload(); accepts() works on the set it loaded, which lives on while it
  // does even when a reload replaces it meanwhile.
  std::atomic<std::shared_ptr<const Digests>> digests_;
};

}  // namespace nfpa::service
