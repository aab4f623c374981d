#include "drivers/sqlite/values.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <utf8.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace nfpa::drivers::sqlite {

std::string isoText(const DateTime& d) {
  // Every date the clock or a check gives has a four-digit year and two-digit fields: write
  // those digit by digit, as GETDATE() does in every command that logs a row.
  auto inRange = [](int v, int limit) { return v >= 0 && v < limit; };
  if (inRange(d.year, 10000) && inRange(d.month, 100) && inRange(d.day, 100) &&
      inRange(d.hour, 100) && inRange(d.minute, 100) && inRange(d.second, 100)) {
    std::string out = "0000-00-00 00:00:00";
    auto put = [&](std::size_t at, int v, int width) {
      for (std::size_t i = at + width; i-- > at; v /= 10) out[i] = static_cast<char>('0' + v % 10);
    };
    put(0, d.year, 4);
    put(5, d.month, 2);
    put(8, d.day, 2);
    put(11, d.hour, 2);
    put(14, d.minute, 2);
    put(17, d.second, 2);
    return out;
  }
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", d.year, d.month, d.day, d.hour,
                     d.minute, d.second);
}

namespace {

// Whether a text is plain ASCII, eight bytes at a time: every text of every row passes here.
bool isAscii(std::string_view s) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    bits |= word;
  }
  for (; i < s.size(); ++i) bits |= static_cast<unsigned char>(s[i]);
  return (bits & 0x8080808080808080ull) == 0;
}

}  // namespace

// Appends the value of column i of the current row, made in its place among the rows' values. The
// column is read through its sqlite3_value: one call into SQLite per value instead of three, each
// of which would look the column up again. SQLite's rule that such an "unprotected" value be only
// passed on concerns the handle's mutex, which a session's handle does not have (see open() in
// sqlite_driver.cpp).
void appendColumn(Rows& rows, sqlite3_stmt* st, int i) {
  sqlite3_value* value = sqlite3_column_value(st, i);
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: {
      sqlite3_int64 v = sqlite3_value_int64(value);
      if (v >= INT32_MIN && v <= INT32_MAX)
        rows.emplace(static_cast<int>(v));
      else
        rows.emplace(static_cast<double>(v));
      return;
    }
    case SQLITE_FLOAT:
      rows.emplace(sqlite3_value_double(value));
      return;
    case SQLITE_NULL:
      rows.emplace(Variant::null());
      return;
    default: {
      const char* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
      std::string_view s(p ? p : "", sqlite3_value_bytes(value));
      // Texts leave the driver as valid UTF-8; plain ASCII, the common case, needs no check.
      // Checked where SQLite holds the text, so that the Variant's copy is the only one.
      if (!isAscii(s) && !utf8::is_valid(s.begin(), s.end()))
        rows.emplace(utf8::replace_invalid(std::string(s)));
      else
        rows.emplace(s);
      return;
    }
  }
}

void bindValue(sqlite3_stmt* st, int i, const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      sqlite3_bind_null(st, i);
      return;
    case VarType::Int16:
      sqlite3_bind_int64(st, i, v.int16());
      return;
    case VarType::Int32:
      sqlite3_bind_int64(st, i, v.int32());
      return;
    case VarType::Double:
      sqlite3_bind_double(st, i, v.dbl());
      return;
    case VarType::Bool:
      sqlite3_bind_int64(st, i, v.boolean() ? 1 : 0);
      return;
    case VarType::Date: {
      std::string s = isoText(v.date());
      sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      return;
    }
    case VarType::Text: {
      const std::string& s = v.str();
      sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_STATIC);
      return;
    }
    default: {
      std::string s = toText(v);  // an object's default value; arrays are an error
      sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      return;
    }
  }
}

}  // namespace nfpa::drivers::sqlite
