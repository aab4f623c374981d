#include "workflow/write_keys.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "db/matrices.h"
#include "platform/text.h"

namespace nfpa::mNFPA {

namespace {

// FNV-1a: a fixed function of the bytes, the same in every process that shares a server.
std::uint32_t hashed(std::string_view kind, std::string_view value) {
  std::uint32_t h = 2166136261u;
  const auto add = [&h](unsigned char c) {
    h ^= c;
    h *= 16777619u;
  };
  for (char c : kind) add(static_cast<unsigned char>(c));
  add(0x1f);
  for (char c : value) add(static_cast<unsigned char>(c));
  return h;
}

// The value as text; a value that is none (a matrix, an object) is refused by the checks before
// anything is written, and shares the key of every such value.
std::string textOf(const Variant& value) {
  if (value.isArray() || value.isObject()) return "?";
  return toText(value);
}

// The number a command's literal would carry for the id, read as a number literal is, after the
// comma-to-point step some commands take first; "?" for a value that is no number (the call
// fails on it before it writes anything).
std::string idText(const Variant& value) {
  if (value.isNull() || value.isEmpty()) return "0";
  std::string text = textOf(value);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return "0";
  std::replace(text.begin(), text.end(), ',', '.');
  const text::LeadingNumber n = text::leadingNumber(text, text::Exponent::Read);
  if (n.overflow || !n.complete) return "?";
  return fmt::format("{}", n.value == 0 ? 0.0 : n.value);  // -0 is 0
}

std::string folded(const Variant& value) {
  std::string out;
  if (value.isNull() || value.isEmpty()) return out;
  for (unsigned char c : textOf(value)) {
    if (c == ' ' || c == '.' || c == '-' || c == '/' || c == '\t' || c == '\r' || c == '\n')
      continue;
    if (c >= 'a' && c <= 'z')
      out += static_cast<char>(c - 'a' + 'A');
    else if (c < 0x20 || c >= 0x7f)
      out += '?';
    else
      out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

std::uint32_t writeKey(std::string_view kind, const Variant& value, bool isId) {
  return hashed(kind, isId ? idText(value) : folded(value));
}

drivers::WriteKeys registrationKeys(const Registration& reg) {
  using namespace matrix::invoice;
  drivers::WriteKeys keys;
  // A row not stored yet (id empty or 0) has nothing to share but what the other keys name.
  const auto id = [&](std::string_view kind, const Variant& v) {
    if (const std::string t = idText(v); t != "0") keys.push_back(hashed(kind, t));
  };
  const auto text = [&](std::string_view kind, const Variant& v) {
    if (const std::string t = folded(v); !t.empty()) keys.push_back(hashed(kind, t));
  };
  keys.push_back(hashed("booking", idText(reg.bookingId)));  // no booking is a booking too
  id("request", reg.requestId);
  id("scheduling", reg.schedulingId);
  text("container", reg.containerNumber);
  text("party", reg.shipper.cpfCnpj);
  text("party", reg.recipient.cpfCnpj);
  // A matrix the validation will refuse has no keys: the call writes nothing.
  const SafeArray* m = reg.invoices.isArray() ? &reg.invoices.array() : nullptr;
  if (m && m->dims() == 2 && m->lbound(1) <= std::min({kId, kNumber, kTransportDocumentId}) &&
      m->ubound(1) >= std::max({kId, kNumber, kTransportDocumentId}))
    for (std::int32_t r = m->lbound(2); r <= m->ubound(2); ++r) {
      const auto cell = [&](std::int32_t c) {
        const Variant& v = (*m)(c, r);
        return v.isArray() ? Variant() : v;
      };
      id("invoice id", cell(kId));
      id("document", cell(kTransportDocumentId));
      // The numbers are compared one by one from a comma-separated list.
      const Variant number = cell(kNumber);
      const std::string numbers = number.isNull() || number.isEmpty() ? "" : toText(number);
      for (std::size_t from = 0;;) {
        const std::size_t comma = numbers.find(',', from);
        text("invoice", Variant(numbers.substr(from, comma - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace nfpa::mNFPA
