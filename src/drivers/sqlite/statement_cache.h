// The statements a session keeps prepared, and the stored procedures' definitions that point
// into them.
//
// Invariants, checked by assert in debug builds:
//   - a Prepared entry knows its own key (sql) and has prepared its text up to `tail`, its
//     statements in order; `complete` once nothing but blanks is left;
//   - column names and placeholder slots are kept only for statements already prepared;
//   - every definition's body is an entry of the same cache: the definitions go whenever the
//     statements do, so none is left pointing at a statement finalised;
//   - neither holds more than kLimit entries (nor, the statements, much more than kByteLimit
//     bytes of text), and both are trimmed only between commands, so
//     that the references handed out during one command stay valid to its end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "drivers/driver.h"
#include "drivers/sqlite/handles.h"
#include "platform/variant.h"

namespace nfpa::drivers::sqlite {

// Prepared statements of one command or procedure body, kept for reuse. Statements are
// prepared one at a time as the run reaches them: a script may create a table that its next
// statement uses, and that statement cannot be prepared before the table exists.
struct Prepared {
  const std::string* sql = nullptr;  // the cache key
  std::size_t tail = 0;              // where the next statement to prepare starts
  bool complete = false;
  std::vector<Statement> statements;
  // The column names of each statement, which every answer carries, as SQLite gave them when
  // the statement was last prepared (its count of automatic re-preparations then).
  struct Columns {
    int prepared = -1;
    ColumnNames names;
  };
  std::vector<Columns> columns;
};

// A placeholder of a body that names no parameter of the procedure.
constexpr int kUnnamed = -1;  // "?"
constexpr int kUnknown = -2;  // a name that PARAMETERS does not list

// A stored procedure as its row in STORED_PROCEDURES defines it.
struct Definition {
  std::vector<std::string> parameters;  // upper-cased, in call order
  Prepared* body = nullptr;             // in the same cache
  // For each statement of the body reached so far, the parameter bound to each placeholder
  // (an index into `parameters`, or kUnnamed or kUnknown); worked out once, not at every call.
  std::vector<std::vector<int>> slots;
  // For each of those statements, whether most of its parameters were null at its last run.
  std::vector<bool> mostlyNull;
};

// The value of each parameter of a definition, in its order.
using Values = std::vector<const Variant*>;

class StatementCache {
 public:
  // Commands that carry their values as literals (the log insert, an answer kept under an
  // idempotency key) would otherwise grow the cache forever: it is emptied at kLimit texts, or
  // once the texts it holds come to kByteLimit bytes, so that large literals are not kept long.
  static constexpr std::size_t kLimit = 256;
  static constexpr std::size_t kByteLimit = 4u << 20;

  explicit StatementCache(sqlite3* db) : db_(db) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // Forgets everything once the cache is full. Called between commands only.
  void trim();

  // The statements of a text, none prepared yet the first time.
  Prepared& prepared(const std::string& sql);

  // The statement at `index`, preparing it now if the run reaches it for the first time;
  // nullptr past the last statement. A failure names `procedure`.
  sqlite3_stmt* statementAt(Prepared& p, std::size_t index, std::string_view procedure);

  // Whether the text holds one statement and nothing after it but blanks.
  bool singleStatement(Prepared& p, std::string_view procedure);

  // The column names of the statement at `index`, read from SQLite again only when the
  // statement has been prepared again since (a schema change may have changed them).
  static ColumnNames columnNames(Prepared& p, std::size_t index, sqlite3_stmt* st);

  // ---- Procedure definitions ---------------------------------------------------------------

  // The definition kept for a procedure (names compared as SQLite's NOCASE does), or nullptr.
  Definition* definition(std::string_view name);
  // Keeps a definition read from STORED_PROCEDURES; its body joins the statements.
  Definition& keep(std::string_view name, std::vector<std::string> parameters,
                   const std::string& body);
  void forgetDefinitions() { definitions_.clear(); }

  // The parameter of `def` bound to each placeholder of the body's statement `index`.
  static const std::vector<int>& slotsOf(Definition& def, std::size_t index, sqlite3_stmt* st);

 private:
  // Procedure names are looked up as SQLite's NOCASE collation compares them: ASCII letters
  // without regard to case, every other byte as it stands. The definitions are kept under the
  // name with its ASCII letters in upper case, and a name looked up is folded the same way
  // first (on the stack), so that the map hashes and compares plain bytes: every call looks
  // its procedure up.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  bool invariantsHold() const;

  sqlite3* db_;
  std::unordered_map<std::string, Prepared> prepared_;
  std::size_t bytes_ = 0;  // the length of the texts of prepared_, together
  std::unordered_map<std::string, Definition, Hash, std::equal_to<>> definitions_;
};

}  // namespace nfpa::drivers::sqlite
