/*
 * Keeps prepared statements keyed by their own text, and procedure definitions whose bodies are
 * entries of that same map. statementAt prepares a text's statements one at a time as a run
 * reaches them; columnNames and slotsOf cache per-statement column names and placeholder bindings
 * by statement index. trim empties both maps together between commands, so a definition never
 * outlives the Prepared it points to.
 */
#include "drivers/sqlite/statement_cache.h"

#include <sqlite3.h>

#include <cassert>
#include <utility>

#include "platform/text.h"

namespace nfpa::drivers::sqlite {

// Walks the whole cache: for assert() only, which a release build leaves out.
bool StatementCache::invariantsHold() const {
  if (prepared_.size() > kLimit || definitions_.size() > kLimit) return false;
  for (const auto& [sql, p] : prepared_) {
    // The pointer set in prepared() stays valid because an unordered_map keeps each node, key
    // included, in place across rehashes until it is erased.
    if (p.sql != &sql || p.tail > sql.size()) return false;
    if (p.columns.size() > p.statements.size()) return false;
  }
  for (const auto& [name, def] : definitions_) {
    if (name != text::toUpper(name)) return false;
    if (!def.body || !def.body->sql) return false;
    auto it = prepared_.find(*def.body->sql);
    if (it == prepared_.end() || &it->second != def.body) return false;
    if (def.slots.size() > def.body->statements.size()) return false;
  }
  return true;
}

void StatementCache::trim() {
  assert(invariantsHold());
  // With kLimit at 256, a cache holding 255 texts under 4 MiB is left alone; the 256th text, or
  // reaching kByteLimit bytes, empties everything.
  if (prepared_.size() < kLimit && bytes_ < kByteLimit) return;
  // Definitions point into the statements: they go first.
  definitions_.clear();
  prepared_.clear();
  bytes_ = 0;
}

Prepared& StatementCache::prepared(const std::string& sql) {
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    it = prepared_.emplace(sql, Prepared{}).first;
    it->second.sql = &it->first;
    // Only a text seen for the first time adds to bytes_; a repeated lookup adds nothing.
    bytes_ += sql.size();
  }
  assert(it->second.sql == &it->first);
  return it->second;
}

sqlite3_stmt* StatementCache::statementAt(Prepared& p, std::size_t index,
                                          std::string_view procedure) {
  // Each pass prepares one statement from `tail`, so a statement that depends on an earlier one's
  // effects is prepared only after that one has run.
  while (index >= p.statements.size() && !p.complete) {
    const char* begin = p.sql->c_str();
    const char* from = begin + p.tail;
    const char* end = begin + p.sql->size();
    sqlite3_stmt* st = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v3(db_, from, static_cast<int>(end - from), SQLITE_PREPARE_PERSISTENT,
                                &st, &next);
    // `tail` has not moved yet, so a later call tries the same statement again.
    if (rc != SQLITE_OK) fail(db_, nullptr, procedure);
    assert(next >= from && next <= end);
    p.tail = static_cast<std::size_t>(next - begin);
    // SQLite gives no statement for a stretch of only blanks or comments; `tail` still moves past
    // it.
    if (st) p.statements.emplace_back(st);
    // A pass that consumed nothing also ends the loop, which could otherwise repeat forever.
    if (next >= end || next == from) p.complete = true;
  }
  return index < p.statements.size() ? p.statements[index].get() : nullptr;
}

bool StatementCache::singleStatement(Prepared& p, std::string_view procedure) {
  if (!statementAt(p, 0, procedure)) return false;
  // Only the first statement was prepared above, so more than one means an earlier run went
  // further.
  if (p.statements.size() > 1) return false;
  // Anything after the first statement that is not whitespace, a trailing comment for instance,
  // makes the text count as more than one statement.
  for (std::size_t i = p.tail; i < p.sql->size(); ++i) {
    char c = (*p.sql)[i];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

ColumnNames StatementCache::columnNames(Prepared& p, std::size_t index, sqlite3_stmt* st) {
  assert(index < p.statements.size() && p.statements[index].get() == st);
  if (index >= p.columns.size()) p.columns.resize(index + 1);
  Prepared::Columns& c = p.columns[index];
  const int prepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
  const int count = sqlite3_column_count(st);
  // A changed re-preparation count or column count means the schema may have changed the names.
  if (c.prepared != prepared || c.names.size() != static_cast<std::size_t>(count)) {
    // New names for the answers to come; those already given keep theirs.
    std::vector<std::string> names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) names.emplace_back(sqlite3_column_name(st, i));
    c.names = ColumnNames(std::move(names));
    c.prepared = prepared;
  }
  return c.names;
}

Definition* StatementCache::definition(std::string_view name) {
  text::ScratchText scratch(name.size());
  char* folded = scratch.data();
  // Only ASCII letters are folded, as the keys stored by keep() were, so multibyte UTF-8 names are
  // compared byte for byte.
  for (std::size_t i = 0; i < name.size(); ++i) folded[i] = text::upperAscii(name[i]);
  auto it = definitions_.find(std::string_view(folded, name.size()));
  if (it == definitions_.end()) return nullptr;
  assert(it->second.body && prepared_.count(*it->second.body->sql) == 1);
  return &it->second;
}

Definition& StatementCache::keep(std::string_view name, std::vector<std::string> parameters,
                                 const std::string& body) {
  Definition def;
  def.parameters = std::move(parameters);
  def.body = &prepared(body);
  if (definitions_.size() >= kLimit) definitions_.clear();
  Definition& kept =
      definitions_.insert_or_assign(text::toUpper(name), std::move(def)).first->second;
  assert(invariantsHold());
  return kept;
}

const std::vector<int>& StatementCache::slotsOf(Definition& def, std::size_t index,
                                                sqlite3_stmt* st) {
  assert(def.body && index < def.body->statements.size() &&
         def.body->statements[index].get() == st);
  if (index >= def.slots.size()) {
    def.slots.resize(index + 1);
    def.mostlyNull.resize(index + 1);
  }
  std::vector<int>& slots = def.slots[index];
  const int count = sqlite3_bind_parameter_count(st);
  // A statement with no placeholders returns its empty list at once; otherwise the list is built
  // once and reused while the count is unchanged.
  if (slots.size() == static_cast<std::size_t>(count)) return slots;
  slots.assign(count, kUnknown);
  for (int i = 1; i <= count; ++i) {
    const char* raw = sqlite3_bind_parameter_name(st, i);
    if (!raw) {
      slots[i - 1] = kUnnamed;
      continue;
    }
    std::string key = text::toUpper(raw + 1);  // drop the ":", "@" or "$"
    for (std::size_t n = 0; n < def.parameters.size(); ++n)
      if (def.parameters[n] == key) slots[i - 1] = static_cast<int>(n);  // the last one counts
  }
  return slots;
}

}  // namespace nfpa::drivers::sqlite
