#include "drivers/sqlite/functions.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "drivers/sqlite/values.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace nfpa::drivers::sqlite {

namespace {

// GETDATE(): now, as the platform's clock gives it (a test may fix it). A registration logs
// dozens of rows within the same second: the text of the last moment asked for is kept.
void getDate(sqlite3_context* ctx, int, sqlite3_value**) {
  thread_local DateTime last{-1};
  thread_local std::string text;
  const DateTime now = clock::now();
  if (now != last) {
    text = isoText(now);
    last = now;
  }
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// TO_DATE(text, format) with the Oracle format elements the system uses: YYYY, MM, DD, HH24,
// HH, MI, SS (any case); other characters of the format must match the text as they stand.
// The date must exist (no 30 February); a null text or format gives null.
void toDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string_view value(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                         sqlite3_value_bytes(argv[0]));
  std::string format = text::toUpper(std::string_view(
      reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1])));
  DateTime d{0, 1, 1, 0, 0, 0};
  std::size_t vi = 0, fi = 0;
  auto digits = [&](std::size_t n, int& out) {
    if (vi + n > value.size()) return false;
    out = 0;
    for (std::size_t k = 0; k < n; ++k) {
      char c = value[vi + k];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    vi += n;
    return true;
  };
  bool ok = true;
  while (ok && fi < format.size()) {
    std::string_view rest = std::string_view(format).substr(fi);
    if (rest.starts_with("YYYY"))
      ok = digits(4, d.year), fi += 4;
    else if (rest.starts_with("HH24"))
      ok = digits(2, d.hour), fi += 4;
    else if (rest.starts_with("HH"))
      ok = digits(2, d.hour), fi += 2;
    else if (rest.starts_with("MM"))
      ok = digits(2, d.month), fi += 2;
    else if (rest.starts_with("MI"))
      ok = digits(2, d.minute), fi += 2;
    else if (rest.starts_with("DD"))
      ok = digits(2, d.day), fi += 2;
    else if (rest.starts_with("SS"))
      ok = digits(2, d.second), fi += 2;
    else
      ok = vi < value.size() && value[vi] == format[fi], ++vi, ++fi;
  }
  ok = ok && vi == value.size() && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
       d.day <= daysInMonth(d.year, d.month) && d.hour < 24 && d.minute < 60 && d.second < 60;
  if (!ok) {
    sqlite3_result_error(ctx, "TO_DATE: the text does not match the format", -1);
    return;
  }
  std::string out = isoText(d);
  sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

void registerFunctions(sqlite3* db) {
  sqlite3_create_function(db, "GETDATE", 0, SQLITE_UTF8, nullptr, getDate, nullptr, nullptr);
  sqlite3_create_function(db, "TO_DATE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, toDate,
                          nullptr, nullptr);
}

}  // namespace nfpa::drivers::sqlite
