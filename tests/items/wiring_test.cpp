// Wiring and failure forms of the writing wrappers of items: distinct arguments and answer
// values, the exact command and option set, every column in its own out-value, and each logged
// failure with its text and label for users 7 and 1.
#include <gtest/gtest.h>

#include "db/literals.h"
#include "db/trap.h"
#include "items/items.h"
#include "items/vehicles.h"
#include "support/case_names.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;
using test::RoutineCall;
using test::valueOf;
using test::writing;
// Each writing wrapper, called with distinct arguments, and the columns it reads.
struct WriterCase {
  // Case name, used alone to name the CommandAndId instance and as the first word of each failure
  // instance's name.
  const char* name;
  // Stored procedure the test Database answers for (answerDistinct) or rewrites (replaceBody); the
  // same name follows EXECUTE in `command`.
  const char* procedure;
  std::vector<Database::Column> columns;  // the answer; "retorno" first
  // The exact text the wrapper must open: its arguments in order, then the trailing 7, which
  // MessageAndLog swaps for the user it runs with.
  std::string command;
  // Calls the wrapper; `id` receives what an insert reads back.
  bool (*call)(RoutineCall&, Variant& id);
  std::string failureText;    // of the state check
  std::string endOfDataText;  // of the end-of-data check
  std::string statusText;     // of the status check
  // Each label comes straight before the command in the detail text, so a label such as item + "
  // State = 0 ) : SQL = " yields "... SQL = EXECUTE SP_512_INC_ITEM_NF_PA1 11, 'T12', 13, 'T14',
  // 15, 7".
  std::string stateLabel, endOfDataLabel, statusLabel;
};

// Shared by all three checks of InsertItem, so that case expects the same text from the state,
// end-of-data and status checks.
const std::string kInclui =
    "Problema na Inclusão da Nota Fiscal. Contacte o Administrador do Sistema.";

// Six cases: insert, alter and delete, each for items and for vehicles. The arguments 11, 'T12',
// 13, 'T14' and 15 all differ, so a wrapper that swaps or drops one produces a command that no
// longer matches `command`. Only the two inserts list a second column.
std::vector<WriterCase> writers() {
  // Label prefixes, one per wrapper; each is completed by the check-specific suffix below.
  const std::string item = " - k512NFPA.mInclui_Item_NF_PA -(";
  const std::string alter = " - k512NFPA.mAltera_Item_NF_PA -(";
  const std::string remove = " - k512NFPA.mExclui_Item_NF_PA -(";
  const std::string vItem = " - k512NFPA.mInclui_Item_NF_Veic_PA -(";
  const std::string vAlter = " - k512NFPA.mAltera_Item_NF_Veic_PA -(";
  const std::string vRemove = " - k512NFPA.mExclui_Item_NF_Veic_PA -(";
  const std::string vehicleInsert =
      "Problema na Inclusão do Item da Nota Fiscal. Contacte o Administrador do Sistema.";
  const std::string vehicleAlter =
      "Problema na Alteração do Veiculo da Nota Fiscal PA. Contacte o Administrador do Sistema.";
  const std::string vehicleRemove =
      "Problema na exclusao do Veiculo da Nota Fiscal PA. Contacte o Administrador do Sistema.";
  const std::string itemRemove =
      "Problema na Exclusão do Item de Nota Fiscal. Contacte o Administrador do Sistema.";
  return {
      {"InsertItem",
       "SP_512_INC_ITEM_NF_PA1",
       {{"retorno", "0"}, {"item_nota_fiscal_id"}},
       "EXECUTE SP_512_INC_ITEM_NF_PA1 11, 'T12', 13, 'T14', 15, 7",
       [](RoutineCall& c, Variant& id) {
         // Only the insert lambdas pass `id` on; the others take it unnamed, so `id` must keep its
         // seed for them.
         return mNFPA::mInclui_Item_NF_PA(c.ctx, Variant(11),
                                          {.text = Variant("T12"),
                                           .ncmId = Variant(13),
                                           .unit = Variant("T14"),
                                           .quantity = Variant(15)},
                                          id, c.msg);
       },
       kInclui,
       kInclui,
       kInclui,
       item + " State = 0 ) : SQL = ",
       item + "Fim de Arquivo) : SQL = ",
       item + " Retorno <> 10 ) : SQL = "},
      {"AlterItem",
       "SP_512_ALT_ITEM_NF_PA1",
       {{"retorno", "0"}},
       "EXECUTE SP_512_ALT_ITEM_NF_PA1 11, 'T12', 13, 'T14', 15, 7",
       [](RoutineCall& c, Variant&) {
         return mNFPA::mAltera_Item_NF_PA(c.ctx, Variant(11),
                                          {.text = Variant("T12"),
                                           .ncmId = Variant(13),
                                           .unit = Variant("T14"),
                                           .quantity = Variant(15)},
                                          c.msg);
       },
       "Problema na Alteração do Item da Nota Fiscal. Contacte o Administrador do Sistema.",
       "Problema Alteração do Item da Nota Fiscal. Contacte o Administrador do Sistema.",
       "Problema na Alteração do Item da Nota Fiscal PA. Contacte o Administrador do Sistema.",
       alter + " State = 0 ) : SQL = ",
       alter + "Fim de Arquivo) : SQL = ",
       alter + " Retorno <> 10 ) : SQL = "},
      {"DeleteItem",
       "SP_512_EXC_ITEM_NF_PA",
       {{"retorno", "0"}},
       "EXECUTE SP_512_EXC_ITEM_NF_PA 11, 7",
       [](RoutineCall& c, Variant&) {
         return mNFPA::mExclui_Item_NF_PA(c.ctx, Variant(11), c.msg);
       },
       itemRemove,
       itemRemove,
       itemRemove,
       remove + " State = 0  :  No Nº 0)",
       remove + "Fim de Arquivo :  No Nº 0)",
       remove + " Retorno <> 10 :  No Nº 0)"},
      {"InsertVehicle",
       "SP_512_INC_ITEM_NF_VEIC_PA",
       {{"retorno", "0"}, {"item_nota_fiscal_id"}},
       "EXECUTE SP_512_INC_ITEM_NF_VEIC_PA 11, 'T12', 'T13', 'T14', 7",
       [](RoutineCall& c, Variant& id) {
         return mNFPA::mInclui_Item_NF_Veic_PA(
             c.ctx, Variant(11),
             {.mark = Variant("T12"), .counterMark = Variant("T13"), .chassis = Variant("T14")}, id,
             c.msg);
       },
       vehicleInsert,
       vehicleInsert,
       vehicleInsert,
       vItem + " State = 0 ) : SQL = ",
       vItem + "Fim de Arquivo) : SQL = ",
       vItem + " Retorno <> 10 ) : SQL = "},
      {"AlterVehicle",
       "SP_512_ALT_ITEM_NF_VEIC_PA",
       {{"retorno", "0"}},
       "EXECUTE SP_512_ALT_ITEM_NF_VEIC_PA 11, 'T12', 'T13', 'T14', 7",
       [](RoutineCall& c, Variant&) {
         return mNFPA::mAltera_Item_NF_Veic_PA(
             c.ctx, Variant(11),
             {.mark = Variant("T12"), .counterMark = Variant("T13"), .chassis = Variant("T14")},
             c.msg);
       },
       vehicleAlter,
       vehicleAlter,
       vehicleAlter,
       vAlter + " State = 0 ) : SQL = ",
       vAlter + "Fim de Arquivo) : SQL = ",
       vAlter + " Retorno <> 10 ) : SQL = "},
      {"DeleteVehicle",
       "SP_512_EXC_ITEM_NF_VEIC_PA",
       {{"retorno", "0"}},
       "EXECUTE SP_512_EXC_ITEM_NF_VEIC_PA 11, 7",
       [](RoutineCall& c, Variant&) {
         return mNFPA::mExclui_Item_NF_Veic_PA(c.ctx, Variant(11), c.msg);
       },
       vehicleRemove,
       vehicleRemove,
       vehicleRemove,
       vRemove + " State = 0 ) : SQL = ",
       vRemove + "Fim de Arquivo) : SQL = ",
       vRemove + " Retorno <> 10 ) : SQL = "},
  };
}

// Runs the same body for every WriterCase from writers().
class CommandOptionSetAndNewId : public testing::TestWithParam<WriterCase> {};

TEST_P(CommandOptionSetAndNewId, CommandAndId) {
  const WriterCase& w = GetParam();
  Database db;
  // The answer gives each column its own value, so the id that the wrapper copies out can be
  // traced to item_nota_fiscal_id alone.
  auto answer = db.answerDistinct(w.procedure, w.columns);
  RoutineCall call(db);
  // A seed that no answer column holds, so a wrapper that writes `id` when it should not is
  // caught.
  Variant id("anterior");
  // On failure the wrapper's message is printed to explain why it refused.
  ASSERT_TRUE(w.call(call, id)) << toText(call.msg);
  // Exactly one opening, equal to writing(w.command): the wrapper issues no other statement, and
  // it opens the command with the writing option set.
  EXPECT_EQ(db.openings(), std::vector<Opening>{writing(w.command)});
  // More than one column means an insert, the only kind that reads an id back.
  if (w.columns.size() > 1)
    EXPECT_EQ(id, valueOf(answer, "item_nota_fiscal_id"));
  else
    EXPECT_EQ(id, Variant("anterior"));
}

INSTANTIATE_TEST_SUITE_P(ItemWiring, CommandOptionSetAndNewId, testing::ValuesIn(writers()),
                         test::namedBy([](const WriterCase& w) { return w.name; }));

// An insert whose answer carries 0 or NULL as the new id still succeeds but must leave `id` as it
// was.
TEST(ItemWiring, InsertWithoutANewIdLeavesTheRowAlone) {
  for (const char* newId : {"0", "NULL"}) {
    Database db;
    db.answerDistinct("SP_512_INC_ITEM_NF_PA1", {{"retorno", "0"}, {"item_nota_fiscal_id", newId}});
    RoutineCall call(db);
    // Seeded empty; both loop runs expect it unchanged after the call.
    Variant id("");
    EXPECT_TRUE(mNFPA::mInclui_Item_NF_PA(
        call.ctx, Variant(1),
        {.text = Variant("x"), .ncmId = Variant(2), .unit = Variant("u"), .quantity = Variant(3)},
        id, call.msg));
    EXPECT_EQ(id, Variant(""));
  }
}

// One way a writer can fail: `check` names it, `body` is the procedure body that triggers it,
// `text` is the user message and `label` starts the detail.
struct Failure {
  const char* check;
  std::string body;
  std::string text;
  std::string label;
};

std::vector<Failure> failuresOf(const WriterCase& w) {
  // A closed body, which fires the state check.
  const std::string closed = test::kClosedBody;
  // WHERE 1 = 0 returns the retorno column with no rows, which fires the end-of-data check.
  const std::string noRow = "SELECT 0 AS retorno WHERE 1 = 0;";
  // A row with retorno 10 and a new id of 5; MessageAndLog checks that the 5 never reaches `id`
  // when the wrapper fails.
  const std::string refused =
      "SELECT 10 AS retorno, 'Recusado.' AS Msg_Ret, 5 AS item_nota_fiscal_id;";
  return {{"state", closed, w.failureText, w.stateLabel},
          {"end of data", noRow, w.endOfDataText, w.endOfDataLabel},
          {"status", refused, w.statusText, w.statusLabel}};
}

// One writer paired with one failure, the row that forEachUser then pairs with each user.
struct WriterFailure {
  WriterCase writer;
  Failure failure;
};

// Six writers times three failures give 18 rows before forEachUser adds the users.
std::vector<test::ForUser<WriterFailure>> writerFailures() {
  std::vector<WriterFailure> out;
  for (const WriterCase& w : writers())
    for (const Failure& f : failuresOf(w)) out.push_back({w, f});
  return test::forEachUser(out);
}

class ItemFailuresForUsersSevenAndOne
    : public testing::TestWithParam<test::ForUser<WriterFailure>> {};

TEST_P(ItemFailuresForUsersSevenAndOne, MessageAndLog) {
  const WriterCase& w = GetParam().row.writer;
  const Failure& f = GetParam().row.failure;
  const int user = GetParam().user;
  Database db;
  // Replaces the procedure's body rather than its answer, so the failure arises inside the
  // procedure the wrapper calls.
  db.replaceBody(w.procedure, f.body);
  db.clearTrace();
  RoutineCall call(db, Variant(user));
  Variant id("anterior");
  EXPECT_FALSE(w.call(call, id));
  // A failed call, insert or not, leaves the seeded id untouched.
  EXPECT_EQ(id, Variant("anterior"));
  std::string command = w.command;
  // Swaps the last ", 7", the user argument, for the running user; for user 1, "EXECUTE
  // SP_512_EXC_ITEM_NF_PA 11, 7" becomes "EXECUTE SP_512_EXC_ITEM_NF_PA 11, 1".
  command.replace(command.rfind(", 7"), 3, ", " + std::to_string(user));
  const std::string detail = f.label + command;
  // User 1 gets the message followed by the label and command; every other user gets only the
  // message.
  EXPECT_EQ(call.msg, Variant(user == 1 ? f.text + detail : f.text));
  auto rows = db.logRows().rows;
  // Each failure writes exactly one log row.
  ASSERT_EQ(rows.size(), 1u);
  const std::string logged = Database::loggedText(rows[0]);
  // The log always holds message plus detail, whatever the user, passed through gFiltra_Caracteres
  // as the wrapper stores it.
  EXPECT_EQ(logged, gFiltra_Caracteres(Variant(f.text + detail)));
}

INSTANTIATE_TEST_SUITE_P(ItemWiring, ItemFailuresForUsersSevenAndOne,
                         testing::ValuesIn(writerFailures()),
                         test::namedBy([](const test::ForUser<WriterFailure>& p) {
                           // Joins writer name, check and user, for example "InsertItem end of
                           // data user 7".
                           return std::string(p.row.writer.name) + " " + p.row.failure.check +
                                  " user " + std::to_string(p.user);
                         }));

}  // namespace
}  // namespace nfpa
