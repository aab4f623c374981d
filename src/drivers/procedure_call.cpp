/*
 * Parses call texts of the form EXEC[UTE] NAME literals with one Parser that moves an index
 * through the text. parse reads the keyword, the name, then comma-separated literals, and literal
 * picks quoted, number or NULL from the first character. A text that does not open with the
 * keyword is answered false; a malformed one throws a database error giving the 1-based position
 * and the whole text. The free functions wrap Parser, except procedureNamed, which only matches
 * fixed prefixes.
 */
#include "drivers/procedure_call.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "platform/errors.h"

namespace nfpa::drivers {

namespace {

// The characters of a call by class, one look-up per character: every call is parsed. Names
// are ASCII; no locale is consulted.
enum : unsigned char { kBlank = 1, kDigit = 2, kLetter = 4, kUnderscore = 8, kNameSign = 16 };
// Built at compile time, with each byte given at most one class bit. Bytes from 128 up get none,
// so non-ASCII is never a blank or part of a name.
constexpr auto kClasses = [] {
  std::array<unsigned char, 256> classes{};
  for (unsigned char c : {' ', '\t', '\r', '\n'}) classes[c] = kBlank;
  for (int c = '0'; c <= '9'; ++c) classes[c] = kDigit;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kLetter;
  classes['_'] = kUnderscore;
  for (unsigned char c : {'.', '$', '#'}) classes[c] = kNameSign;
  return classes;
}();

// The cast makes a negative char index 128 to 255 instead of before the table.
bool is(char c, unsigned char classes) {
  return (kClasses[static_cast<unsigned char>(c)] & classes) != 0;
}
bool isBlank(char c) {
  return is(c, kBlank);
}
bool isDigit(char c) {
  return is(c, kDigit);
}
bool isNameStart(char c) {
  return is(c, kLetter | kUnderscore);
}
bool isNameChar(char c) {
  return is(c, kLetter | kDigit | kUnderscore | kNameSign);
}

// Whether `s` is `word` (upper case) without regard to the case of ASCII letters. Keywords are
// ASCII, and every call is parsed: no locale look-up per character.
bool isWord(std::string_view s, std::string_view word) {
  if (s.size() != word.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Fills `call`, whose room is reused; false when the text is not a procedure call.
  bool parse(ProcedureCall& call) {
    skipBlanks();
    std::size_t start = i_;
    while (i_ < s_.size() && is(s_[i_], kLetter)) ++i_;
    std::string_view keyword = s_.substr(start, i_ - start);
    if (!isWord(keyword, "EXEC") && !isWord(keyword, "EXECUTE")) return false;
    // "EXECUTED x" is not a call. A bare "EXEC" passes this check and then fails with "procedure
    // name expected".
    if (i_ < s_.size() && !isBlank(s_[i_])) return false;  // e.g. EXECUTED, EXEC(...)
    skipBlanks();

    call.arguments.clear();
    // A name starts with a letter or underscore, then may hold digits, '.', '$' and '#', as in
    // "dbo.p$1".
    if (i_ >= s_.size() || !isNameStart(s_[i_])) fail("procedure name expected");
    start = i_;
    while (i_ < s_.size() && isNameChar(s_[i_])) ++i_;
    call.name.assign(s_.substr(start, i_ - start));
    if (i_ < s_.size() && !isBlank(s_[i_])) fail("blank expected after the procedure name");
    skipBlanks();
    // Blanks alone after the name give a call with no arguments.
    if (i_ == s_.size()) return true;
    for (;;) {
      call.arguments.push_back(literal());
      skipBlanks();
      if (i_ == s_.size()) return true;
      // After a trailing comma the loop reads another literal, so "EXEC p 1," fails with "argument
      // expected" at the end.
      if (s_[i_] != ',') fail("comma expected between arguments");
      ++i_;
      skipBlanks();
    }
  }

  // One numeric literal, blanks around it allowed, and nothing else.
  Variant lone() {
    skipBlanks();
    if (i_ >= s_.size()) fail("number expected");
    const char c = s_[i_];
    if (c != '+' && c != '-' && c != '.' && !isDigit(c)) fail("number expected");
    Variant value = number();
    skipBlanks();
    if (i_ != s_.size()) fail("one number expected");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throwDatabaseError("Malformed procedure call, " + what + " at position " +
                       std::to_string(i_ + 1) + ": " + std::string(s_));
  }

  void skipBlanks() {
    while (i_ < s_.size() && isBlank(s_[i_])) ++i_;
  }

  // A literal must end at a blank, a comma or the end of the text, which rejects "1x", "'a'b" and
  // "NULLX".
  bool atDelimiter() const { return i_ == s_.size() || isBlank(s_[i_]) || s_[i_] == ','; }

  Variant literal() {
    if (i_ >= s_.size()) fail("argument expected");
    char c = s_[i_];
    if (c == '\'') return quoted();
    if (c == '+' || c == '-' || c == '.' || isDigit(c)) return number();
    if (s_.size() - i_ >= 4 && isWord(s_.substr(i_, 4), "NULL")) {
      i_ += 4;
      if (!atDelimiter()) fail("argument expected");
      return Variant::null();
    }
    fail("argument expected");
  }

  Variant quoted() {
    std::string value;
    ++i_;
    // The text up to each apostrophe in one piece: a doubled one stands for itself, a single
    // one ends the text.
    for (;;) {
      // Given 'it''s', the first piece "it" is followed by a doubled apostrophe that adds one
      // apostrophe, then "s" ends at the single one: the value is it's.
      const std::size_t quote = s_.find('\'', i_);
      if (quote == std::string_view::npos) {
        // The position reported is then one past the end of the text.
        i_ = s_.size();
        fail("unterminated text");
      }
      value.append(s_.substr(i_, quote - i_));
      i_ = quote + 1;
      if (i_ < s_.size() && s_[i_] == '\'') {
        value += '\'';
        ++i_;
        continue;
      }
      break;
    }
    if (!atDelimiter()) fail("comma expected after text");
    return Variant(std::move(value));
  }

  Variant number() {
    std::size_t start = i_;
    bool negative = false;
    // The sign is kept apart from the body, so the body holds digits only and the sign is applied
    // after conversion.
    if (s_[i_] == '+' || s_[i_] == '-') negative = s_[i_++] == '-';
    std::size_t digits_from = i_;
    bool digits = false, fraction = false;
    while (i_ < s_.size() && isDigit(s_[i_])) ++i_, digits = true;
    if (i_ < s_.size() && s_[i_] == '.') {
      fraction = true;
      ++i_;
      while (i_ < s_.size() && isDigit(s_[i_])) ++i_, digits = true;
    }
    // A sign or a point with no digit is rejected; ".5" and "5." are numbers.
    if (!digits) fail("number expected");
    // Any exponent makes the value Double, so "1e2" is 100.0 and not Int32.
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      fraction = true;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      bool exponent = false;
      while (i_ < s_.size() && isDigit(s_[i_])) ++i_, exponent = true;
      if (!exponent) fail("exponent expected");
    }
    if (!atDelimiter()) fail("comma expected after number");
    std::string_view body = s_.substr(digits_from, i_ - digits_from);
    // "2147483648" gives Double 2147483648.0, while "-2147483648" negates to INT32_MIN and stays
    // Int32. A body too long for long long fails from_chars here and is read as a double below.
    if (!fraction) {
      long long v = 0;
      auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
      if (ec == std::errc() && p == body.data() + body.size()) {
        if (negative) v = -v;
        if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
        return Variant(static_cast<double>(v));
      }
    }
    double d = 0;
    std::string canonical(body);
    // ".5" is read as "0.5".
    if (!canonical.empty() && canonical[0] == '.') canonical.insert(canonical.begin(), '0');
    auto [p, ec] = std::from_chars(canonical.data(), canonical.data() + canonical.size(), d);
    // A value beyond double's range, as in "1e999", is reported at the number's first character,
    // sign included.
    if (ec != std::errc() || !std::isfinite(d)) {
      i_ = start;
      fail("number out of range");
    }
    return Variant(negative ? -d : d);
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

bool blanksOnly(std::string_view s) {
  // An empty text counts as blanks only.
  return std::all_of(s.begin(), s.end(), isBlank);
}

// The prefixes are the component's own constants: their names are not checked character by
// character at every call (a debug build checks every known call against its text instead).
std::optional<std::string_view> procedureNamed(std::string_view prefix) {
  // Only exact upper-case keywords followed by one blank match. "EXEC  p " (name starting with a
  // blank), "EXEC p" (no blank after the name) and "EXEC p x" all give nullopt.
  for (std::string_view keyword : {std::string_view("EXECUTE "), std::string_view("EXEC ")}) {
    if (!prefix.starts_with(keyword)) continue;
    const std::string_view rest = prefix.substr(keyword.size());
    const std::size_t end = rest.find(' ');
    if (end == 0 || end == std::string_view::npos || !blanksOnly(rest.substr(end)))
      return std::nullopt;
    return rest.substr(0, end);
  }
  return std::nullopt;
}

// Any text other than one number throws: "1,2" fails with "one number expected".
Variant numericLiteralValue(std::string_view literal) {
  return Parser(literal).lone();
}

bool sameCall(std::string_view text, const KnownCall& known) {
  ProcedureCall call;
  if (!parseProcedureCall(text, call)) return false;
  if (call.name != known.name || call.arguments.size() != known.arguments.size()) return false;
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    const Variant& parsed = call.arguments[i];
    const Variant& given = known.arguments[i];
    // Types are compared as well as values: a known Double 1.0 is not the call the text "EXEC p 1"
    // makes, since the parser reads 1 as Int32.
    if (parsed.type() != given.type() || !(parsed == given)) return false;
  }
  return true;
}

std::optional<ProcedureCall> parseProcedureCall(std::string_view text) {
  ProcedureCall call;
  if (!parseProcedureCall(text, call)) return std::nullopt;
  return call;
}

bool parseProcedureCall(std::string_view text, ProcedureCall& call) {
  return Parser(text).parse(call);
}

}  // namespace nfpa::drivers
