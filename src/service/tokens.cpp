#include "service/tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/text.h"

namespace nfpa::service {
namespace {

// The blanks a file edited on any system may leave around a token: spaces, tabs, and the CR of
// a CRLF line end.
std::string_view trimBlanks(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r";
  std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

std::array<unsigned char, 32> sha256(std::string_view s) {
  std::array<unsigned char, 32> digest;
  unsigned int size = 0;
  if (EVP_Digest(s.data(), s.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    throw std::runtime_error("SHA-256 is not available from OpenSSL");
  }
  return digest;
}

std::runtime_error fileError(const std::string& path, const std::string& what) {
  return std::runtime_error("token file " + path + ": " + what);
}

std::runtime_error unreadable(const std::string& path) {
  return fileError(path, std::string("cannot be read (") + std::strerror(errno) + ")");
}

}  // namespace

TokenFile::TokenFile(std::string path) : path_(std::move(path)) {
  auto digests = read();
  if (digests->empty()) throw fileError(path_, "holds no token");
  digests_.store(std::move(digests));
}

std::size_t TokenFile::reload() {
  auto digests = read();
  const std::size_t count = digests->size();
  digests_.store(std::move(digests));
  return count;
}

std::shared_ptr<const TokenFile::Digests> TokenFile::read() const {
  std::ifstream in(path_);
  if (!in) throw unreadable(path_);
  auto digests = std::make_shared<Digests>();
  for (std::string line; std::getline(in, line);) {
    std::string_view token = trimBlanks(line);
    if (token.empty() || token.front() == '#') continue;
    digests->push_back(sha256(token));
  }
  // getline stops at the end of the file and at a read error alike (a directory opens, then
  // fails to read); only the first leaves the stream without its bad bit.
  if (in.bad()) throw unreadable(path_);
  return digests;
}

bool TokenFile::accepts(std::string_view authorization) const {
  constexpr std::string_view kScheme = "Bearer";
  std::string_view value = trimBlanks(authorization);
  if (value.size() <= kScheme.size() || value[kScheme.size()] != ' ' ||
      !text::equalsIgnoreCase(value.substr(0, kScheme.size()), kScheme)) {
    return false;
  }
  std::string_view token = value.substr(kScheme.size());
  token.remove_prefix(token.find_first_not_of(' '));  // value ends in no blank: one is found
  const Digest presented = sha256(token);
  const std::shared_ptr<const Digests> digests = digests_.load();
  bool match = false;
  for (const Digest& stored : *digests)
    match |= CRYPTO_memcmp(stored.data(), presented.data(), presented.size()) == 0;
  return match;
}

std::size_t TokenFile::size() const {
  return digests_.load()->size();
}

}  // namespace nfpa::service
