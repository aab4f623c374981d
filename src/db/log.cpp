#include "db/log.h"

#include <fmt/format.h>

#include <cassert>

#include "ado/ado.h"
#include "db/literals.h"
#include "db/trap.h"
#include "db/unit_of_work.h"
#include "drivers/driver.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace nfpa {

namespace {

constexpr std::size_t kPieceLength = 255;  // characters per MSG column
constexpr int kPieces = 5;

// A numeric user id or message type as the nearest 32-bit whole number; 0 when it is not
// numeric or does not fit (0 travels as null).
int wholeNumber(const Variant& v) {
  try {
    if (!isNumeric(v)) return 0;
    return toInt32(Variant(text::leadingNumber(toText(v)).value));
  } catch (...) {
    return 0;
  }
}

// A NUL, which no engine takes inside a text, as the two characters \0; the rest as it is.
std::string showNul(std::string s) {
  for (std::size_t at = 0; (at = s.find('\0', at)) != std::string::npos; at += 2)
    s.replace(at, 1, "\\0");
  return s;
}

// The innermost collector of lost rows open on this thread.
thread_local LostLogRows* innermostCollector = nullptr;

std::string datePart(const Variant& dialect) {
  if (dialect.isText() && dialect.str() == "SQLSERVER") return " GETDATE() , ";
  if (dialect.isText() && dialect.str() == "ORACLE") {
    DateTime d = clock::now();
    return fmt::format(
        " TO_DATE('{:04}/{:02}/{:02} {:02}:{:02}:{:02}' , 'YYYY/MM/DD hh24:mi:ss') , ", d.year,
        d.month, d.day, d.hour, d.minute, d.second);
  }
  return " '2002/01/01' , ";
}

}  // namespace

void gGrava_Log_Msg(const Variant& dialect, const Variant& connection, const Variant& user,
                    const Variant& messageType, const Variant& text, UnitOfWork* unit) {
  try {
    if (text::trim(toText(dialect)).empty()) return;
    if (text::trim(toText(connection)).empty()) return;
  } catch (...) {
    return;  // a dialect or connection that cannot be taken as text: nowhere to write
  }
  const int userNumber = wholeNumber(user);
  const int typeNumber = wholeNumber(messageType);

  LogInsert insert;
  try {
    const std::string filtered = gFiltra_Caracteres(text);
    if (filtered.empty()) return;
    insert.text = text::mid(showNul(filtered), 1, kPieces * kPieceLength);

    std::string& sql = insert.command;
    sql = "INSERT INTO LOG_MSG ";
    sql += "( TAB_TIPO_MSG_ID,";
    sql += " USUARIO_INTERNET_ID , ";
    sql += " DATA_LOG    , ";
    sql += " MSG01       , ";
    sql += " MSG02       , ";
    sql += " MSG03       , ";
    sql += " MSG04       , ";
    sql += " MSG05       ) ";
    sql += " VALUES ( ";
    sql += gSQL_Numero(Variant(typeNumber));
    sql += " , ";
    sql += gSQL_Numero(Variant(userNumber));
    sql += " , ";
    sql += datePart(dialect);
    for (int k = 0; k < kPieces; ++k) {
      if (k > 0) sql += " , ";
      sql += gSQL_Texto(Variant(text::mid(insert.text, k * kPieceLength + 1, kPieceLength)));
    }
    sql += " ) ";

    // Inside a method's unit of work the row is written once the unit has ended, so that a
    // rollback does not take it back.
    if (unit && unit->defer(connection, insert)) return;
  } catch (...) {
    // The log must never make its caller fail; the host hears of the row.
    LostLogRows::keep({std::move(insert.text), currentErrorDescription()});
    LostLogRows::count();
    return;
  }
  sendLogCommand(connection, insert);
}

void sendLogCommand(const Variant& connection, const LogInsert& insert) noexcept {
  LostLogRows::count();
  try {
    // A log row is written outside any unit of work: it opens none that waits for its first
    // command.
    const drivers::WithoutCommandHook outside;
    Recordset rs;
    rs.CursorLocation = adUseClient;
    rs.Open(std::string_view(insert.command), connection, adOpenUnspecified, adLockUnspecified,
            adCmdUnspecified);
  } catch (...) {
    // The log must never make its caller fail; the host hears of the row.
    LostLogRows::keep({insert.text, currentErrorDescription()});
  }
}

std::string describe(const LostLogRow& row) {
  return "LOG_MSG row not written (" + row.error + "): " + row.text;
}

LostLogRows::LostLogRows() : outer_(innermostCollector) {
  innermostCollector = this;
}

LostLogRows::~LostLogRows() {
  assert(innermostCollector == this);  // collectors end in the reverse order of their making
  innermostCollector = outer_;
}

void LostLogRows::count() noexcept {
  for (LostLogRows* c = innermostCollector; c; c = c->outer_) ++c->logged_;
}

void LostLogRows::keep(LostLogRow row) noexcept {
  if (!innermostCollector) return;
  try {
    innermostCollector->rows_.push_back(std::move(row));
  } catch (...) {
    // Out of memory: nothing more can be kept.
  }
}

}  // namespace nfpa
