// The error log writer against a real embedded database: the INSERT it sends, the row it
// leaves, and every way it declines to write.
#include "db/log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;
using test::FixedClock;

// Expected value of a column that holds SQL NULL; it is also the expected value of a MSG piece
// that the text did not reach.
const Variant kNull = Variant::null();
// The moment the FixedClock pins for a test. The row's DATA_LOG is expected to read back as this
// moment, and the Oracle statement is expected to spell it inside TO_DATE.
const DateTime kMoment{2026, 3, 3, 14, 5, 9};

// Columns of Database::logRows.
enum Column { kTipo, kUsuario, kData, kMsg01, kMsg02, kMsg03, kMsg04, kMsg05 };

// A text of `count` characters, one in three of them two bytes long, so that a cut by bytes
// shows.
std::vector<std::string> characters(std::size_t count) {
  // Nine entries, of which ç, é and Ã take two bytes in UTF-8. If the writer cut by bytes rather
  // than characters, every piece boundary would shift.
  static const char* const kCycle[] = {"ç", "a", "B", "é", "1", "-", "Ã", "x", " "};
  std::vector<std::string> out;
  // Entry i is kCycle[i % 9], so the same i always gives the same character and expected pieces
  // can be rebuilt by index.
  for (std::size_t i = 0; i < count; ++i) out.emplace_back(kCycle[i % 9]);
  return out;
}

// Concatenates characters from..from+count-1 and stops at the end of the vector, so asking past
// the end gives a shorter string. For example, join(chars, 255, 45) on 300 characters gives the
// last 45.
std::string join(const std::vector<std::string>& chars, std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = from; i < from + count && i < chars.size(); ++i) out += chars[i];
  return out;
}

// The message type is always 1 here; tests that need another type call gGrava_Log_Msg directly.
void writeLog(Database& db, const Variant& dialect, const Variant& user, const Variant& text) {
  gGrava_Log_Msg(dialect, db.variant(), user, Variant(1), text);
}

// The statement as the log writer builds it, piece by piece.
std::string insertText(const std::string& type, const std::string& user,
                       const std::string& datePart, const std::vector<std::string>& pieces) {
  // The trace is compared whole with EXPECT_EQ, so every blank in this column list must match the
  // writer's statement exactly.
  std::string sql = std::string("INSERT INTO LOG_MSG ") + "( TAB_TIPO_MSG_ID," +
                    " USUARIO_INTERNET_ID , " + " DATA_LOG    , " + " MSG01       , " +
                    " MSG02       , " + " MSG03       , " + " MSG04       , " + " MSG05       ) " +
                    " VALUES ( " + type + " , " + user + " , " + datePart;
  // datePart already ends with " , ", so only the gaps between pieces get a separator here.
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) sql += " , ";
    sql += pieces[k];
  }
  // The closing " ) " keeps its trailing blank, and the comparison depends on it.
  return sql + " ) ";
}

// 300 characters give 255 in MSG01 and 45 in MSG02, and the three later columns are sent as the
// literal null. The statement says only GETDATE(), yet the row is expected to hold the clock's
// moment.
TEST(LogSqlServer, ThreeHundredCharactersFillTwoColumns) {
  Database db;
  FixedClock clock(kMoment);
  auto chars = characters(300);
  writeLog(db, "SQLSERVER", 7, Variant(join(chars, 0, 300)));

  ASSERT_EQ(db.trace().size(), 1u);
  EXPECT_EQ(db.trace()[0], insertText("1", "7", " GETDATE() , ",
                                      {"'" + join(chars, 0, 255) + "'",
                                       "'" + join(chars, 255, 45) + "'", "null", "null", "null"}));
  auto rows = db.logRows().rows;
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  EXPECT_EQ(row[kTipo], Variant(1));
  EXPECT_EQ(row[kUsuario], Variant(7));
  EXPECT_EQ(row[kData], Variant("2026-03-03 14:05:09"));
  EXPECT_EQ(row[kMsg01], Variant(join(chars, 0, 255)));
  EXPECT_EQ(row[kMsg02], Variant(join(chars, 255, 45)));
  EXPECT_EQ(row[kMsg03], kNull);
  EXPECT_EQ(row[kMsg04], kNull);
  EXPECT_EQ(row[kMsg05], kNull);
}

// Each case gives the expected length of each of the five pieces. 1275 = 5 × 255 fills every
// column, so 1276 and 3000 give the same pieces and anything beyond is dropped.
TEST(LogSqlServer, TextIsCutIntoFivePiecesOf255Characters) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> pieceLengths;  // 0: null
  };
  const std::vector<Case> cases = {
      {1, {1, 0, 0, 0, 0}},
      {255, {255, 0, 0, 0, 0}},
      {256, {255, 1, 0, 0, 0}},
      {600, {255, 255, 90, 0, 0}},
      {1275, {255, 255, 255, 255, 255}},
      {1276, {255, 255, 255, 255, 255}},
      {3000, {255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Database db;
    auto chars = characters(c.length);
    writeLog(db, "SQLSERVER", 7, Variant(join(chars, 0, c.length)));
    auto rows = db.logRows().rows;
    ASSERT_EQ(rows.size(), 1u);
    // Piece k starts at character k × 255. It is read from column kMsg01 + k, which relies on
    // MSG01..MSG05 being consecutive in the Column enum.
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(k + 1);
      const Variant& piece = rows[0][kMsg01 + k];
      if (c.pieceLengths[k] == 0) {
        EXPECT_EQ(piece, kNull);
      } else {
        EXPECT_EQ(piece, Variant(join(chars, k * 255, c.pieceLengths[k])));
      }
    }
  }
}

// For "ORACLE" the moment goes through TO_DATE with slashes and a 24-hour format, and the stored
// column is still expected in the dashed form.
TEST(LogOracle, WritesTheMomentThroughToDate) {
  Database db;
  FixedClock clock(kMoment);
  writeLog(db, "ORACLE", 7, "Falha");

  ASSERT_EQ(db.trace().size(), 1u);
  EXPECT_EQ(db.trace()[0],
            insertText("1", "7", " TO_DATE('2026/03/03 14:05:09' , 'YYYY/MM/DD hh24:mi:ss') , ",
                       {"'Falha'", "null", "null", "null", "null"}));
  auto rows = db.logRows().rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][kData], Variant("2026-03-03 14:05:09"));
  EXPECT_EQ(rows[0][kMsg01], Variant("Falha"));
}

// The dialect must match exactly. Lower case, a leading or trailing blank, or an unknown name all
// get the fixed quoted date literal instead of the clock.
TEST(LogOracle, OtherSpellingsGiveTheFixedDate) {
  for (const char* dialect : {"oracle", "ORACLE ", " SQLSERVER", "sqlserver", "POSTGRES"}) {
    SCOPED_TRACE(std::string("\"") + dialect + "\"");
    Database db;
    FixedClock clock(kMoment);
    writeLog(db, dialect, 7, "Falha");
    ASSERT_EQ(db.trace().size(), 1u);
    EXPECT_EQ(db.trace()[0], insertText("1", "7", " '2002/01/01' , ",
                                        {"'Falha'", "null", "null", "null", "null"}));
    auto rows = db.logRows().rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][kData], Variant("2002/01/01"));
  }
}

// In every case there must be no exception, no statement in the trace and no row.
// "OnlyFilteredCharacters" is here because its text is empty once the filter has removed every
// character.
TEST(LogNothingWritten, MissingDialectConnectionOrText) {
  struct Case {
    const char* name;
    Variant dialect;
    bool useDatabase;  // false: the connection below instead of the test database
    Variant connection;
    Variant text;
  };
  const std::vector<Case> cases = {
      {"BlankDialect", "   ", true, {}, "Falha"},
      {"EmptyDialect", "", true, {}, "Falha"},
      {"NullDialect", kNull, true, {}, "Falha"},
      {"EmptyConnection", "SQLSERVER", false, "", "Falha"},
      {"BlankConnection", "SQLSERVER", false, "   ", "Falha"},
      {"NullConnection", "SQLSERVER", false, kNull, "Falha"},
      {"NoConnection", "SQLSERVER", false, Variant(), "Falha"},
      {"EmptyText", "SQLSERVER", true, {}, ""},
      {"BlankText", "SQLSERVER", true, {}, "    "},
      {"OnlyFilteredCharacters", "SQLSERVER", true, {}, "'();<>%&+\""},
      {"NullText", "SQLSERVER", true, {}, kNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    // The test database's own variant, or the case's deliberately missing or blank connection.
    const Variant& connection = c.useDatabase ? db.variant() : c.connection;
    EXPECT_NO_THROW(gGrava_Log_Msg(c.dialect, connection, 7, 1, c.text));
    EXPECT_TRUE(db.trace().empty());
    EXPECT_TRUE(db.logRows().rows.empty());
  }
}

// A connection string is accepted in place of a connection object, and the row lands in the same
// database.
TEST(LogConnection, AConnectionStringIsEnough) {
  Database db;
  gGrava_Log_Msg("SQLSERVER", Variant(db.connectionString()), 7, 1, "Falha");
  auto rows = db.logRows().rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][kMsg01], Variant("Falha"));
}

// Only ' ( ) ; < > % & + and " are dropped, and blanks around them stay. For example, "'D'Ávila' ;
// 10%" becomes "DÁvila  10", with two blanks where " ; " was.
TEST(LogFilter, ApostrophesAndParenthesesAreRemovedAndBlanksKept) {
  Database db;
  writeLog(db, "SQLSERVER", 7, "  Erro (x) em 'D'Ávila' ; 10% & \"mais\" <fim> + ");
  auto rows = db.logRows().rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][kMsg01], Variant("  Erro x em DÁvila  10  mais fim  "));
}

// USUARIO_INTERNET_ID is stored as a number only for a positive value that reads as a number;
// digits in text are taken after trimming blanks. Zero, letters, null, an empty Variant and 1e12
// all become NULL, and the message type stays 1.
TEST(LogUser, NumberOrNull) {
  struct Case {
    const char* name;
    Variant user;
    Variant stored;
  };
  const std::vector<Case> cases = {
      {"Number", 7, 7},
      {"Text", "7", 7},
      {"TextWithBlanks", " 12 ", 12},
      {"Int16", std::int16_t{1}, 1},
      {"Letters", "abc", kNull},
      {"Zero", 0, kNull},
      {"TextZero", "0", kNull},
      {"Null", kNull, kNull},
      {"NoUser", Variant(), kNull},
      {"TooLarge", 1e12, kNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    writeLog(db, "SQLSERVER", c.user, "Falha");
    auto rows = db.logRows().rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][kUsuario], c.stored);
    EXPECT_EQ(rows[0][kTipo], Variant(1));
  }
}

// A non-numeric message type becomes NULL on its own, without affecting the user column.
TEST(LogMessageType, NonNumericTypeIsNull) {
  Database db;
  gGrava_Log_Msg("SQLSERVER", db.variant(), 7, "abc", "Falha");
  auto rows = db.logRows().rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][kTipo], kNull);
  EXPECT_EQ(rows[0][kUsuario], Variant(7));
}

// The trace is cleared after the DROP, so the single entry checked is the attempted insert, whose
// failure is swallowed.
TEST(LogDatabaseError, MissingTableRaisesNothing) {
  Database db;
  db.exec("DROP TABLE LOG_MSG");
  db.clearTrace();
  EXPECT_NO_THROW(writeLog(db, "SQLSERVER", 7, "Falha"));
  ASSERT_EQ(db.trace().size(), 1u);
  EXPECT_TRUE(db.trace()[0].starts_with("INSERT INTO LOG_MSG "));
}

TEST(LogDatabaseError, ClosedConnectionRaisesNothing) {
  Database db;
  // A Connection built from the string but never opened in this test.
  auto closed = std::make_shared<Connection>(db.connectionString());
  EXPECT_NO_THROW(gGrava_Log_Msg("SQLSERVER", Variant(std::static_pointer_cast<Object>(closed)), 7,
                                 1, "Falha"));
  EXPECT_TRUE(db.logRows().rows.empty());
}

// A NUL, which no engine takes in a text, is written as \0: the row is written, and its pieces
// are cut from the text as written.
TEST(LogNul, IsWrittenAsBackslashZero) {
  Database db;
  // The collector is open for the whole test, so a row the insert fails to write would appear in
  // it.
  LostLogRows lost;
  // The text is 6 + 3 + 250 + 1 + 3 characters. Each NUL becomes the two characters \0, which
  // makes 265 in all.
  const std::string text =
      "Falha " + std::string("a\0b", 3) + std::string(250, 'x') + std::string(1, '\0') + "fim";
  writeLog(db, "SQLSERVER", 7, Variant(text));
  EXPECT_TRUE(lost.empty()) << describe(lost.rows()[0]);
  auto rows = db.logRows().rows;
  ASSERT_EQ(rows.size(), 1u);
  // "Falha a\0b" is 10 characters written, and 245 x fill MSG01 to 255. This shows the cut is
  // taken after the NUL is expanded.
  EXPECT_EQ(rows[0][kMsg01], Variant("Falha a\\0b" + std::string(245, 'x')));
  // The remaining 5 x, the expanded second NUL and "fim" make 10 characters in MSG02.
  EXPECT_EQ(rows[0][kMsg02], Variant(std::string(5, 'x') + "\\0fim"));
}

// A row that cannot be written is kept, with the engine's error, by the collector open on the
// thread; the caller sees nothing of it.
TEST(LogLostRows, AreKeptWithTheEnginesError) {
  // Each case makes the insert fail a different way and names a fragment of the engine error
  // expected in the kept row.
  struct Case {
    const char* name;
    std::string breakIt;  // SQL that keeps the insert from being written
    bool closed;          // the log written on a closed connection instead
    std::string error;    // the error kept, or a part of it
  };
  const std::vector<Case> cases = {
      {"MissingTable", "DROP TABLE LOG_MSG", false, "no such table: LOG_MSG"},
      {"TriggerRaises",
       "CREATE TRIGGER LOG_FULL BEFORE INSERT ON LOG_MSG BEGIN SELECT RAISE(ABORT, 'LOG_MSG "
       "cheio'); END",
       false, "LOG_MSG cheio"},
      {"ClosedConnection", "", true, "closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    if (!c.breakIt.empty()) db.exec(c.breakIt);
    // Built in every case but passed only when c.closed is set.
    auto closed = std::make_shared<Connection>(db.connectionString());
    const Variant connection =
        c.closed ? Variant(std::static_pointer_cast<Object>(closed)) : db.variant();
    // After filtering, this becomes "Falha x " (8 characters) plus 1300 y, and the cut at 1275
    // leaves 1267 y.
    const std::string text = "Falha (x) " + std::string(1300, 'y');
    // Opened after the breaking SQL has run, so the only row it can collect is the log insert's.
    LostLogRows lost;
    EXPECT_NO_THROW(gGrava_Log_Msg("SQLSERVER", connection, 7, 1, Variant(text)));
    ASSERT_EQ(lost.rows().size(), 1u);
    // What the row would have held: filtered, and cut after 1275 characters.
    EXPECT_EQ(lost.rows()[0].text, "Falha x " + std::string(1267, 'y'));
    EXPECT_NE(lost.rows()[0].error.find(c.error), std::string::npos) << lost.rows()[0].error;
    // describe puts the error in parentheses before the kept text.
    EXPECT_EQ(describe(lost.rows()[0]),
              "LOG_MSG row not written (" + lost.rows()[0].error + "): " + lost.rows()[0].text);
  }
}

// Collectors: the innermost one of the thread keeps the row; with none open the row is gone as
// before; one thread's collector keeps nothing of another thread's rows.
TEST(LogLostRows, TheThreadsInnermostCollectorKeepsThem) {
  // The first write runs with no collector open and must simply vanish without throwing.
  Database db;
  db.exec("DROP TABLE LOG_MSG");
  EXPECT_NO_THROW(writeLog(db, "SQLSERVER", 7, "Sem coletor"));
  LostLogRows outer;
  // With only outer open, "Fora" goes to outer.
  writeLog(db, "SQLSERVER", 7, "Fora");
  {
    LostLogRows inner;
    // While inner is open it alone takes "Dentro", and outer does not see it.
    writeLog(db, "SQLSERVER", 7, "Dentro");
    // The other thread's failed write uses its own database. Neither collector keeps it, because
    // collectors belong to the thread that opened them.
    std::thread([&] {
      Database other;
      other.exec("DROP TABLE LOG_MSG");
      writeLog(other, "SQLSERVER", 7, "Outra thread");
    }).join();
    ASSERT_EQ(inner.rows().size(), 1u);
    EXPECT_EQ(inner.rows()[0].text, "Dentro");
  }
  // Once inner has closed, lost rows fall back to outer, which then holds two rows in the order
  // they were written.
  writeLog(db, "SQLSERVER", 7, "Fora de novo");
  ASSERT_EQ(outer.rows().size(), 2u);
  EXPECT_EQ(outer.rows()[0].text, "Fora");
  EXPECT_EQ(outer.rows()[1].text, "Fora de novo");
}

}  // namespace
}  // namespace nfpa
