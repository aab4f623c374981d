// The database facade on the embedded engine: Connection, Recordset (open on a connection
// object or a connection string, state, end of data, fields, moves, GetRows, close) and
// Command with typed parameters.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ado/ado.h"
#include "platform/errors.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;

using test::errorOf;

// A database with a small table of three rows, one of each value kind.
class AdoRecordset : public testing::Test {
 protected:
  // The rows cover the value kinds read back in ValuesTakeTheirKindFromTheEngine: 5000000000 does
  // not fit in 32 bits, -2147483648 and 2147483647 are the 32-bit bounds, Note holds NULL, 'x' and
  // the empty string, and Weight 3 is a whole number in a REAL column. Because gtest builds a new
  // fixture for each test, every test starts from these three rows.
  void SetUp() override {
    db_.exec(
        "CREATE TABLE ITEM (ID INTEGER PRIMARY KEY, Name TEXT, Weight REAL, Big INTEGER, Note "
        "TEXT)");
    db_.exec(
        "INSERT INTO ITEM VALUES (1, 'caixa', 12.5, 5000000000, NULL), "
        "(2, 'açúcar', 0.25, -2147483648, 'x'), (3, 'pallet', 3, 2147483647, '')");
  }

  // Every test that goes through this helper opens on the fixture's connection object rather than
  // on a connection string. It uses a client cursor, static and read-only, so RecordCount and
  // moves back to the first row are available.
  Recordset open(const std::string& sql) {
    Recordset rs;
    rs.CursorLocation = adUseClient;
    rs.Open(Variant(sql), db_.variant(), adOpenStatic, adLockReadOnly, adCmdUnspecified);
    return rs;
  }

  Database db_{Database::Empty};
};

// Rows are ordered by ID so that positions are known. From row 1, two MoveNext calls reach row 3,
// and a third reaches the end.
TEST_F(AdoRecordset, OpenOnConnectionObjectReadsFieldsWithoutRegardToCase) {
  Recordset rs = open("SELECT ID, Name, Weight FROM ITEM ORDER BY ID");
  ASSERT_EQ(rs.State(), adStateOpen);
  EXPECT_FALSE(rs.Eof());
  EXPECT_FALSE(rs.Bof());
  EXPECT_EQ(rs.RecordCount(), 3);
  // columns() keeps the case written in the SELECT list, while Fields finds a column whatever the
  // case of the name it is given.
  EXPECT_EQ(rs.columns(), (std::vector<std::string>{"ID", "Name", "Weight"}));
  EXPECT_EQ(rs.Fields("id"), Variant(1));
  EXPECT_EQ(rs.Fields("NAME"), Variant("caixa"));
  EXPECT_EQ(rs.Fields("weight"), Variant(12.5));
  rs.MoveNext();
  EXPECT_EQ(rs.Fields("Name"), Variant("açúcar"));
  rs.MoveNext();
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());
  // At the end there is no current row.
  EXPECT_EQ(errorOf([&] { rs.Fields("Name"); }), aderr::kBofOrEof);
  EXPECT_EQ(errorOf([&] { rs.MoveNext(); }), aderr::kBofOrEof);
  rs.Close();
  EXPECT_EQ(rs.State(), adStateClosed);
}

TEST_F(AdoRecordset, OpenOnConnectionStringReachesTheSameDatabase) {
  Recordset rs;
  rs.Open(Variant("SELECT COUNT(*) AS N FROM ITEM"), Variant(db_.connectionString()));
  ASSERT_EQ(rs.State(), adStateOpen);
  EXPECT_EQ(rs.Fields("n"), Variant(3));
  rs.Close();
  // The Recordset's own connection is not the test's: the test's trace did not see it.
  for (const std::string& command : db_.trace())
    EXPECT_EQ(command.find("COUNT"), std::string::npos);
}

// A missing Variant, a number and a blank string are refused as wrong arguments. A string naming
// an unknown provider gets as far as the driver and fails as a database error. The Recordset stays
// closed after each of these failures.
TEST_F(AdoRecordset, OpenNeedsAConnectionObjectOrConnectionString) {
  Recordset rs;
  EXPECT_EQ(errorOf([&] { rs.Open(Variant("SELECT 1"), Variant()); }), aderr::kWrongArguments);
  EXPECT_EQ(errorOf([&] { rs.Open(Variant("SELECT 1"), Variant(5)); }), aderr::kWrongArguments);
  EXPECT_EQ(errorOf([&] { rs.Open(Variant("SELECT 1"), Variant("   ")); }), aderr::kWrongArguments);
  EXPECT_EQ(errorOf([&] { rs.Open(Variant("SELECT 1"), Variant("Provider=Nowhere")); }),
            errc::kDatabase);
  // This Connection is built but never opened, then wrapped as an Object so that it can travel in
  // a Variant.
  auto closed = std::make_shared<Connection>(db_.connectionString());
  EXPECT_EQ(errorOf([&] {
              rs.Open(Variant("SELECT 1"), Variant(std::static_pointer_cast<Object>(closed)));
            }),
            aderr::kConnectionUnusable);
  EXPECT_EQ(rs.State(), adStateClosed);
}

// The refused second Open leaves the first result in place: field A still reads 1.
TEST_F(AdoRecordset, OpeningTwiceIsAnError) {
  Recordset rs = open("SELECT 1 AS A");
  EXPECT_EQ(errorOf([&] { rs.Open(Variant("SELECT 2"), db_.variant()); }), aderr::kObjectOpen);
  EXPECT_EQ(rs.Fields("A"), Variant(1));
}

// A statement without a result set leaves the Recordset closed, so every accessor, Close included,
// reports kObjectClosed rather than kBofOrEof.
TEST_F(AdoRecordset, NoResultSetLeavesItClosed) {
  Recordset rs = open("UPDATE ITEM SET Note = 'y' WHERE ID = 1");
  EXPECT_EQ(rs.State(), adStateClosed);
  EXPECT_EQ(errorOf([&] { rs.Eof(); }), aderr::kObjectClosed);
  EXPECT_EQ(errorOf([&] { rs.Bof(); }), aderr::kObjectClosed);
  EXPECT_EQ(errorOf([&] { rs.Fields("ID"); }), aderr::kObjectClosed);
  EXPECT_EQ(errorOf([&] { rs.MoveFirst(); }), aderr::kObjectClosed);
  EXPECT_EQ(errorOf([&] { rs.GetRows(); }), aderr::kObjectClosed);
  EXPECT_EQ(errorOf([&] { rs.Close(); }), aderr::kObjectClosed);
  // The command ran all the same.
  EXPECT_EQ(db_.query("SELECT Note FROM ITEM WHERE ID = 1").rows[0][0], Variant("y"));
}

// An empty result differs from no result: the Recordset is open, Bof and Eof are both true, and
// only reads and moves fail.
TEST_F(AdoRecordset, ResultSetWithoutRowsIsOpenAndAtItsEnd) {
  Recordset rs = open("SELECT ID FROM ITEM WHERE ID > 100");
  ASSERT_EQ(rs.State(), adStateOpen);
  EXPECT_TRUE(rs.Eof());
  EXPECT_TRUE(rs.Bof());
  EXPECT_EQ(rs.RecordCount(), 0);
  EXPECT_EQ(errorOf([&] { rs.Fields("ID"); }), aderr::kBofOrEof);
  EXPECT_EQ(errorOf([&] { rs.MoveLast(); }), aderr::kBofOrEof);
  EXPECT_EQ(errorOf([&] { rs.MoveFirst(); }), aderr::kBofOrEof);
  EXPECT_EQ(errorOf([&] { rs.GetRows(); }), aderr::kBofOrEof);
}

// Names are matched whole: an inner blank is not ignored, and the empty name matches no column.
TEST_F(AdoRecordset, MissingFieldIsItemNotFound) {
  Recordset rs = open("SELECT ID FROM ITEM");
  EXPECT_EQ(errorOf([&] { rs.Fields("retorno"); }), aderr::kItemNotFound);
  EXPECT_EQ(errorOf([&] { rs.Fields(""); }), aderr::kItemNotFound);
  EXPECT_EQ(errorOf([&] { rs.Fields("I D"); }), aderr::kItemNotFound);
}

// GetRows gives a zero-based array indexed as (column, row). With 2 columns and 3 rows the bounds
// are 0..1 and 0..2. It reads through to the end, so a second call fails.
TEST_F(AdoRecordset, MoveLastMoveFirstGetRowsGivesColumnRowArrayAndLeavesEof) {
  Recordset rs = open("SELECT ID, Name FROM ITEM ORDER BY ID");
  rs.MoveLast();
  EXPECT_EQ(rs.Fields("ID"), Variant(3));
  EXPECT_FALSE(rs.Eof());
  rs.MoveFirst();
  EXPECT_EQ(rs.Fields("ID"), Variant(1));

  Variant rows = rs.GetRows();
  ASSERT_TRUE(rows.isArray());
  const SafeArray& a = rows.array();
  ASSERT_EQ(a.dims(), 2);
  EXPECT_EQ(a.lbound(1), 0);
  EXPECT_EQ(a.ubound(1), 1);  // columns
  EXPECT_EQ(a.lbound(2), 0);
  EXPECT_EQ(a.ubound(2), 2);  // rows
  EXPECT_EQ(a(0, 0), Variant(1));
  EXPECT_EQ(a(1, 0), Variant("caixa"));
  EXPECT_EQ(a(0, 2), Variant(3));
  EXPECT_EQ(a(1, 2), Variant("pallet"));
  EXPECT_TRUE(rs.Eof());
  EXPECT_EQ(errorOf([&] { rs.GetRows(); }), aderr::kBofOrEof);

  // GetRows starts at the current row.
  rs.MoveFirst();
  rs.MoveNext();
  // After MoveFirst and MoveNext the current row is row 2, so rest holds rows 2 and 3: ubound(2)
  // is 1, and (1, 0) is the second row's Name.
  Variant rest = rs.GetRows();
  EXPECT_EQ(rest.array().ubound(2), 1);
  EXPECT_EQ(rest.array()(1, 0), Variant("açúcar"));
}

// taken starts at the second row, so its (0, 0) equals copied's (0, 1). Unlike after GetRows,
// MoveFirst then fails, because TakeRows leaves no rows to go back to.
TEST_F(AdoRecordset, TakeRowsGivesWhatGetRowsGivesAndLeavesNoRowsBehind) {
  Variant copied = open("SELECT ID, Name FROM ITEM ORDER BY ID").GetRows();
  Recordset rs = open("SELECT ID, Name FROM ITEM ORDER BY ID");
  rs.MoveNext();  // from the current row, as GetRows
  Variant taken = rs.TakeRows();
  ASSERT_TRUE(taken.isArray());
  EXPECT_EQ(taken.array().ubound(2), 1);
  EXPECT_EQ(taken.array()(0, 0), copied.array()(0, 1));
  EXPECT_EQ(taken.array()(1, 1), copied.array()(1, 2));
  EXPECT_TRUE(rs.Eof());
  EXPECT_EQ(errorOf([&] { rs.MoveFirst(); }), aderr::kBofOrEof);
  EXPECT_EQ(errorOf([&] { rs.TakeRows(); }), aderr::kBofOrEof);
  rs.Close();
}

TEST_F(AdoRecordset, CloseTwiceIsAnError) {
  Recordset rs = open("SELECT ID FROM ITEM");
  rs.Close();
  EXPECT_EQ(errorOf([&] { rs.Close(); }), aderr::kObjectClosed);
  EXPECT_EQ(errorOf([&] { rs.Eof(); }), aderr::kObjectClosed);
  // A closed Recordset can be opened again.
  rs.Open(Variant("SELECT 7 AS X"), db_.variant());
  EXPECT_EQ(rs.Fields("x"), Variant(7));
}

// INTEGER values within 32 bits come back as integers, and Big's 5000000000 comes back as a
// Double. The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in
// an int. NULL and the empty string stay distinct.
TEST_F(AdoRecordset, ValuesTakeTheirKindFromTheEngine) {
  Recordset rs = open("SELECT ID, Name, Weight, Big, Note FROM ITEM ORDER BY ID");
  struct Row {
    Variant id, name, weight, big, note;
  };
  const Row expected[] = {
      {Variant(1), Variant("caixa"), Variant(12.5), Variant(5000000000.0), Variant::null()},
      {Variant(2), Variant("açúcar"), Variant(0.25), Variant(-2147483647 - 1), Variant("x")},
      {Variant(3), Variant("pallet"), Variant(3.0), Variant(2147483647), Variant("")},
  };
  for (const Row& row : expected) {
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields("ID"), row.id);
    EXPECT_EQ(rs.Fields("Name"), row.name);
    EXPECT_EQ(rs.Fields("Weight"), row.weight);  // REAL column: Double even when whole
    EXPECT_EQ(rs.Fields("Big"), row.big);        // beyond 32 bits: Double
    EXPECT_EQ(rs.Fields("Note"), row.note);
    rs.MoveNext();
  }
  EXPECT_TRUE(rs.Eof());
}

// ---- Connection ----------------------------------------------------------------------------

TEST(AdoConnection, OpenCloseAndState) {
  Database db(Database::Empty);
  // The recorder is attached before Open, so the empty trace shows that calls on a closed
  // connection send nothing to the engine.
  test::TraceRecorder recorder;  // attached before the connection opens
  Connection c(db.connectionString());
  c.observe(&recorder);
  EXPECT_EQ(c.State(), adStateClosed);
  EXPECT_EQ(errorOf([&] { c.execute("SELECT 1"); }), aderr::kConnectionUnusable);
  EXPECT_EQ(errorOf([&] { c.Close(); }), aderr::kObjectClosed);
  EXPECT_TRUE(recorder.trace().empty());
  c.Open();
  EXPECT_EQ(c.State(), adStateOpen);
  EXPECT_EQ(errorOf([&] { c.Open(); }), aderr::kObjectOpen);
  c.execute("SELECT 1");
  EXPECT_EQ(recorder.trace(), std::vector<std::string>{"SELECT 1"});
  c.Close();
  EXPECT_EQ(c.State(), adStateClosed);

  // Open with a string replaces ConnectionString.
  Connection other;
  // other is default-constructed; the string passed to Open becomes its ConnectionString.
  other.Open(db.connectionString(), "user", "password");
  EXPECT_EQ(other.ConnectionString, db.connectionString());
  EXPECT_EQ(other.State(), adStateOpen);
}

// An unreachable file and an empty connection string both fail as database errors, and the
// connection stays closed.
TEST(AdoConnection, FailedOpenStaysClosed) {
  Connection c("Provider=SQLite;Data Source=/nonexistent-dir/none.db");
  EXPECT_EQ(errorOf([&] { c.Open(); }), errc::kDatabase);
  EXPECT_EQ(c.State(), adStateClosed);
  Connection empty;
  EXPECT_EQ(errorOf([&] { empty.Open(); }), errc::kDatabase);
}

TEST(AdoConnection, AsTextIsItsConnectionString) {
  Database db(Database::Empty);
  // A connection held in a Variant turns into text as its connection string. asConnection recovers
  // the same object from it, and gives null for a plain string.
  EXPECT_EQ(toText(db.variant()), db.connectionString());
  EXPECT_EQ(asConnection(db.variant()).get(), &db.connection());
  EXPECT_EQ(asConnection(Variant("Provider=SQLite")), nullptr);
  EXPECT_EQ(db.connection().typeName(), "Connection");
}

// ---- Command -------------------------------------------------------------------------------

class AdoCommand : public testing::Test {
 protected:
  void SetUp() override {
    // Each procedure is stored as a name, a comma-separated parameter list and a body that uses
    // :name placeholders.
    db_.exec("CREATE TABLE STORED_PROCEDURES (NAME TEXT PRIMARY KEY, PARAMETERS TEXT, BODY TEXT)");
    db_.exec(
        "INSERT INTO STORED_PROCEDURES VALUES ('SP_VOLUME', 'pProposta, pPeso, pTipo', "
        "'SELECT :pProposta AS proposta, :pPeso * 2 AS dobro, :pTipo AS tipo, "
        "typeof(:pPeso) AS kind')");
    // Clearing the trace drops the setup statements, so a test's trace holds only its own
    // commands.
    db_.clearTrace();
  }
  Database db_{Database::Empty};
};

TEST_F(AdoCommand, StoredProcedureWithNamedTypedParameters) {
  Command cmd;
  cmd.ActiveConnection = db_.variant();
  cmd.CommandText = "SP_VOLUME";
  cmd.CommandType = adCmdStoredProc;
  // Parameters in another order than the procedure's, with the "@" prefix.
  cmd.Parameters().push_back(cmd.CreateParameter("@pTipo", adVarChar, adParamInput, 1, "S"));
  cmd.Parameters().push_back(cmd.CreateParameter("@pPeso", adDouble, adParamInput, 0, 1.25));
  cmd.Parameters().push_back(cmd.CreateParameter("@pProposta", adInteger, adParamInput, 0, 77));
  Recordset rs = cmd.Execute();
  ASSERT_EQ(rs.State(), adStateOpen);
  EXPECT_EQ(rs.Fields("proposta"), Variant(77));
  EXPECT_EQ(rs.Fields("dobro"), Variant(2.5));
  EXPECT_EQ(rs.Fields("tipo"), Variant("S"));
  EXPECT_EQ(rs.Fields("kind"), Variant("real"));
  EXPECT_EQ(db_.trace(),
            std::vector<std::string>{"{call SP_VOLUME(@pTipo='S', @pPeso=1.25, @pProposta=77)}"});
}

TEST_F(AdoCommand, ParameterValuesTakeTheirDeclaredType) {
  // Under the "," separator, "2,5" reads as 2.5 for adDouble, and 1.5 sent as adVarChar becomes
  // the text "1,5". For adInteger, 2.5 rounds to 2, half to even. An empty Variant is bound as SQL
  // NULL, just as Null is.
  test::DecimalSeparator comma(',');
  struct Case {
    int type;
    Variant value;
    Variant bound;  // as the procedure sees it
    const char* kind;
  };
  const Case cases[] = {
      {adInteger, Variant("77"), Variant(77), "integer"},
      {adInteger, Variant(" 12 "), Variant(12), "integer"},
      {adInteger, Variant(2.5), Variant(2), "integer"},  // half to even
      {adInteger, Variant(std::int16_t{9}), Variant(9), "integer"},
      {adDouble, Variant("2,5"), Variant(2.5), "real"},
      {adDouble, Variant(3), Variant(3.0), "real"},
      {adVarChar, Variant(5), Variant("5"), "text"},
      {adVarChar, Variant(1.5), Variant("1,5"), "text"},
      {adInteger, Variant::null(), Variant::null(), "null"},
      {adInteger, Variant(), Variant::null(), "null"},
  };
  db_.replaceProcedure("SP_TIPO", "pValor", "SELECT :pValor AS valor, typeof(:pValor) AS tipo");
  for (const Case& c : cases) {
    Command cmd;
    cmd.ActiveConnection = db_.variant();
    cmd.CommandText = "SP_TIPO";
    cmd.CommandType = adCmdStoredProc;
    cmd.Parameters().push_back(cmd.CreateParameter("@pValor", c.type, adParamInput, 0, c.value));
    Recordset rs = cmd.Execute();
    EXPECT_EQ(rs.Fields("valor"), c.bound) << c.kind;
    EXPECT_EQ(rs.Fields("tipo"), Variant(c.kind));
  }
  // A value that is not of the declared type fails before the call.
  struct Refused {
    int type;
    Variant value;
    long error;
  };
  // Under ",", "1.5" is not a number. 3e9 exceeds the 32-bit range, so it overflows. The empty
  // string is no Double.
  const Refused refused[] = {
      {adInteger, Variant("abc"), errc::kTypeMismatch},
      {adInteger, Variant("1.5"), errc::kTypeMismatch},  // not a number under ","
      {adInteger, Variant(3e9), errc::kOverflow},
      {adDouble, Variant(""), errc::kTypeMismatch},
  };
  for (const Refused& r : refused) {
    Command cmd;
    cmd.ActiveConnection = db_.variant();
    cmd.CommandText = "SP_TIPO";
    cmd.CommandType = adCmdStoredProc;
    cmd.Parameters().push_back(cmd.CreateParameter("@pValor", r.type, adParamInput, 0, r.value));
    EXPECT_EQ(errorOf([&] { cmd.Execute(); }), r.error) << toText(r.value);
  }
}

// A Command with no connection, or with only a connection string, cannot run. Without a
// CommandType set, the text runs as SQL, and DDL gives back a closed Recordset.
TEST_F(AdoCommand, TextCommandAndMissingConnection) {
  Command cmd;
  cmd.CommandText = "SELECT 5 AS V";
  EXPECT_EQ(errorOf([&] { cmd.Execute(); }), aderr::kConnectionUnusable);
  cmd.ActiveConnection = Variant(db_.connectionString());  // a string is not a connection
  EXPECT_EQ(errorOf([&] { cmd.Execute(); }), aderr::kConnectionUnusable);
  cmd.ActiveConnection = db_.variant();
  Recordset rs = cmd.Execute();
  EXPECT_EQ(rs.Fields("v"), Variant(5));
  cmd.CommandText = "CREATE TABLE T (A)";
  EXPECT_EQ(cmd.Execute().State(), adStateClosed);
}

TEST_F(AdoCommand, StoredProcedureErrorsAreDatabaseErrors) {
  Command cmd;
  cmd.ActiveConnection = db_.variant();
  cmd.CommandType = adCmdStoredProc;
  cmd.CommandText = "SP_VOLUME";
  cmd.Parameters().push_back(cmd.CreateParameter("@pProposta", adInteger, adParamInput, 0, 1));
  // pPeso and pTipo missing.
  EXPECT_EQ(errorOf([&] { cmd.Execute(); }), errc::kDatabase);
  cmd.Parameters().push_back(cmd.CreateParameter("@pPeso", adDouble, adParamInput, 0, 1.0));
  cmd.Parameters().push_back(cmd.CreateParameter("@pTipo", adVarChar, adParamInput, 1, "N"));
  cmd.Parameters().push_back(cmd.CreateParameter("@pOutro", adVarChar, adParamInput, 1, "N"));
  EXPECT_EQ(errorOf([&] { cmd.Execute(); }), errc::kDatabase);
  cmd.Parameters().pop_back();
  // errorOf gives 0 when the call raises nothing: once the extra parameter is removed, the three
  // parameters match the list.
  EXPECT_EQ(errorOf([&] { cmd.Execute(); }), 0);
  cmd.CommandText = "SP_NONE";
  EXPECT_EQ(errorOf([&] { cmd.Execute(); }), errc::kDatabase);
}

}  // namespace
}  // namespace nfpa
