// The parser of stored-procedure calls sent as command text: EXEC[UTE] NAME literal, ...
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/procedure_call.h"
#include "platform/errors.h"

namespace nfpa::drivers {
namespace {

// One parse case: the command text, the name the parser must give back (nullptr when it must give
// no call at all), and the arguments expected in order.
struct CallCase {
  const char* text;
  const char* name;  // nullptr: not a call
  std::vector<Variant> arguments;
};

class ProcedureCallParses : public testing::TestWithParam<CallCase> {};

// A case without a name checks only that no call came back. Otherwise the name must match exactly
// as written, with its case kept ("exec sp_a" gives "sp_a"), and the arguments must match one by
// one.
TEST_P(ProcedureCallParses, NameAndArguments) {
  const CallCase& c = GetParam();
  std::optional<ProcedureCall> call = parseProcedureCall(c.text);
  if (!c.name) {
    EXPECT_FALSE(call.has_value());
    return;
  }
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->name, c.name);
  // ASSERT stops the test when the counts differ, so the loop below never indexes past the end of
  // the parsed arguments.
  ASSERT_EQ(call->arguments.size(), c.arguments.size());
  for (std::size_t i = 0; i < c.arguments.size(); ++i) {
    // The message names the parsed argument's type, which tells an int from a double when both
    // print alike, as for 2147483648.
    EXPECT_EQ(call->arguments[i], c.arguments[i])
        << "argument " << i << ": " << typeName(call->arguments[i].type());
  }
}

// Unquoted null in any case parses to this value; quoted 'null' stays text, as a case below shows.
const Variant kNull = Variant::null();

// A text is a call only when EXEC or EXECUTE, in any case, is followed by whitespace: blank, tab,
// CR or LF. A longer word such as EXECUTED, or EXEC followed by '(' or ';', gives no call rather
// than an error. Integers within 32 bits stay whole numbers, while 2147483648 and longer digit
// strings become doubles. -2147483647 - 1 is written that way because the literal 2147483648 does
// not fit an int in C++. Inside quotes, a doubled apostrophe is one apostrophe, and commas, blanks
// and SQL are kept as text.
INSTANTIATE_TEST_SUITE_P(
    ProcedureCall, ProcedureCallParses,
    testing::Values(
        // Keywords and names.
        CallCase{"EXEC SP_A", "SP_A", {}}, CallCase{"EXECUTE SP_A", "SP_A", {}},
        CallCase{"exec sp_a", "sp_a", {}}, CallCase{"Execute Sp_A 1", "Sp_A", {1}},
        CallCase{"EXEC SP_A ", "SP_A", {}},
        CallCase{" EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA ", "SP_512_BUSCA_FLAG_PTO_FINAL_PA", {}},
        CallCase{"EXEC dbo.SP_A 1", "dbo.SP_A", {1}}, CallCase{"\tEXEC\r\nSP_A\n1", "SP_A", {1}},
        // Not calls: other words that begin alike, and plain SQL.
        CallCase{"EXECUTED SP_A", nullptr, {}}, CallCase{"EXECUTE_SP SP_A", nullptr, {}},
        CallCase{"EXECSP_A 1", nullptr, {}}, CallCase{"EXEC(SP_A)", nullptr, {}},
        CallCase{"EXEC;", nullptr, {}}, CallCase{"EXE SP_A", nullptr, {}},
        CallCase{"SELECT 'EXEC SP_A'", nullptr, {}}, CallCase{"", nullptr, {}},
        // Numbers.
        CallCase{"EXEC SP 0", "SP", {0}}, CallCase{"EXEC SP 42, -7, +3", "SP", {42, -7, 3}},
        CallCase{"EXEC SP 007", "SP", {7}},
        CallCase{"EXEC SP 2147483647, -2147483648", "SP", {2147483647, -2147483647 - 1}},
        CallCase{"EXEC SP 2147483648, -2147483649", "SP", {2147483648.0, -2147483649.0}},
        CallCase{"EXEC SP 99999999999999999999", "SP", {1e20}},
        CallCase{"EXEC SP 1.5, -0.25, .5, -.5, 5.", "SP", {1.5, -0.25, 0.5, -0.5, 5.0}},
        CallCase{"EXEC SP 1e3, 1.5E-2, -2e+2", "SP", {1000.0, 0.015, -200.0}},
        // Texts.
        CallCase{"EXEC SP 'abc'", "SP", {"abc"}}, CallCase{"EXEC SP ''", "SP", {""}},
        CallCase{"EXEC SP 'O''Brien'", "SP", {"O'Brien"}}, CallCase{"EXEC SP ''''", "SP", {"'"}},
        CallCase{"EXEC SP 'a, b', ' c '", "SP", {"a, b", " c "}},
        CallCase{"EXEC SP 'São Paulo', 'açúcar'", "SP", {"São Paulo", "açúcar"}},
        CallCase{"EXEC SP 'x); DROP TABLE T; --'", "SP", {"x); DROP TABLE T; --"}},
        CallCase{"EXEC SP 'null'", "SP", {"null"}}, CallCase{"EXEC SP '12'", "SP", {"12"}},
        // Null in any case.
        CallCase{"EXEC SP null, NULL, Null, nUlL", "SP", {kNull, kNull, kNull, kNull}},
        // Blanks everywhere, or none around commas.
        CallCase{"  EXEC   SP   1 ,  'a'  ,null  ", "SP", {1, "a", kNull}},
        CallCase{"EXEC SP 1,'a',null,2.5", "SP", {1, "a", kNull, 2.5}},
        CallCase{
            "EXEC SP_512_CON_PORTOS_FRAC_PA   10, 'S' ", "SP_512_CON_PORTOS_FRAC_PA", {10, "S"}}));

// This overload fills a ProcedureCall passed in and returns a bool. Each successful parse replaces
// both the name and the whole argument list, so nothing is appended to what an earlier call left.
TEST(ProcedureCall, ParsingIntoACallReplacesWhatItHeld) {
  ProcedureCall call;
  ASSERT_TRUE(parseProcedureCall("EXEC SP_LONGO 1, 'dois', null, 4.5", call));
  EXPECT_EQ(call.name, "SP_LONGO");
  EXPECT_EQ(call.arguments.size(), 4u);
  ASSERT_TRUE(parseProcedureCall("EXECUTE SP 'x'", call));
  EXPECT_EQ(call.name, "SP");
  // Only the one new argument remains of the four parsed before.
  EXPECT_EQ(call.arguments, std::vector<Variant>{Variant("x")});
  ASSERT_TRUE(parseProcedureCall("EXEC SP_NADA", call));
  EXPECT_EQ(call.name, "SP_NADA");
  EXPECT_TRUE(call.arguments.empty());
  // Plain SQL gives false here, the same as the empty optional of the other overload, not an
  // exception.
  EXPECT_FALSE(parseProcedureCall("SELECT 1", call));
  // After a malformed call, the next one is read whole.
  EXPECT_THROW(parseProcedureCall("EXEC SP 1, 2,", call), Error);
  // This must not show the 1 and 2 read before the throw.
  ASSERT_TRUE(parseProcedureCall("EXEC SP_OK 7", call));
  EXPECT_EQ(call.name, "SP_OK");
  EXPECT_EQ(call.arguments, std::vector<Variant>{Variant(7)});
}

// One rejected text, with a fragment its error message must contain.
struct MalformedCase {
  const char* text;
  const char* why;  // a piece of the message
};

class ProcedureCallRejects : public testing::TestWithParam<MalformedCase> {};

// Every rejected text must throw an Error numbered errc::kDatabase. Its message must hold the
// case's fragment, the word "position" and the full command text.
TEST_P(ProcedureCallRejects, WithADatabaseErrorNamingThePosition) {
  const MalformedCase& c = GetParam();
  try {
    parseProcedureCall(c.text);
    // This is reached only when the parse returned instead of throwing. So a text that comes back
    // as "not a call" also fails here: each text listed must throw.
    ADD_FAILURE() << "accepted: " << c.text;
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errc::kDatabase);
    std::string message = e.what();
    EXPECT_NE(message.find(c.why), std::string::npos) << message;
    EXPECT_NE(message.find("position"), std::string::npos) << message;
    EXPECT_NE(message.find(c.text), std::string::npos) << message;
  }
}

// Once EXEC and a blank are read, every fault throws. After the name comes a blank or the end of
// the text, and between arguments only a comma. A word other than null, or null followed by
// anything but a separator, is "argument expected". Trailing SQL after the last argument always
// ends in an error, never in a call that ignores the rest.
INSTANTIATE_TEST_SUITE_P(
    ProcedureCall, ProcedureCallRejects,
    testing::Values(MalformedCase{"EXEC", "procedure name expected"},
                    MalformedCase{"EXEC ", "procedure name expected"},
                    MalformedCase{"EXEC 1", "procedure name expected"},
                    MalformedCase{"EXEC 'SP'", "procedure name expected"},
                    MalformedCase{"EXEC SP(1)", "blank expected"},
                    MalformedCase{"EXEC SP,1", "blank expected"},
                    MalformedCase{"EXEC SP;", "blank expected"},
                    MalformedCase{"EXEC SP 'abc", "unterminated text"},
                    MalformedCase{"EXEC SP 'it''s", "unterminated text"},
                    MalformedCase{"EXEC SP 1 2", "comma expected"},
                    MalformedCase{"EXEC SP 'a' 'b'", "comma expected"},
                    MalformedCase{"EXEC SP 'a''b'c", "comma expected"},
                    MalformedCase{"EXEC SP 'O'Brien'", "comma expected"},  // apostrophe not doubled
                    MalformedCase{"EXEC SP 1,", "argument expected"},
                    MalformedCase{"EXEC SP 1, ", "argument expected"},
                    MalformedCase{"EXEC SP 1,,2", "argument expected"},
                    MalformedCase{"EXEC SP , 1", "argument expected"},
                    MalformedCase{"EXEC SP abc", "argument expected"},
                    MalformedCase{"EXEC SP nullx", "argument expected"},
                    MalformedCase{"EXEC SP nul", "argument expected"},
                    MalformedCase{"EXEC SP @p = 1", "argument expected"},
                    MalformedCase{"EXEC SP 12abc", "comma expected"},
                    MalformedCase{"EXEC SP 1.2.3", "comma expected"},
                    MalformedCase{"EXEC SP 1,5x", "comma expected"},
                    MalformedCase{"EXEC SP -", "number expected"},
                    MalformedCase{"EXEC SP +.", "number expected"},
                    MalformedCase{"EXEC SP .", "number expected"},
                    MalformedCase{"EXEC SP 1e", "exponent expected"},
                    MalformedCase{"EXEC SP 1e+", "exponent expected"},
                    MalformedCase{"EXEC SP 1e999", "out of range"},
                    // SQL after the arguments is never accepted.
                    MalformedCase{"EXEC SP 1; DROP TABLE X", "comma expected"},
                    MalformedCase{"EXEC SP 'a'; DROP TABLE X", "comma expected"},
                    MalformedCase{"EXEC SP null; DROP TABLE X", "argument expected"},
                    MalformedCase{"EXEC SP 1 -- comment", "comma expected"},
                    MalformedCase{"EXEC SP 1 OR 1=1", "comma expected"},
                    MalformedCase{"EXEC SP (SELECT 1)", "argument expected"}));

// ---- Calls whose caller knows its values ------------------------------------------------------

TEST(ProcedureCallKnown, PrefixesThatNameTheirProcedure) {
  // Only the exact form counts: uppercase EXEC or EXECUTE, one blank, the name, then at least one
  // blank. Lowercase, a doubled blank after the keyword, a missing trailing blank or an argument
  // all give nullopt.
  struct Case {
    const char* prefix;
    std::optional<std::string_view> name;
  } cases[] = {
      {"EXECUTE SP_512_CON_EMB_DEST_PA ", "SP_512_CON_EMB_DEST_PA"},
      {"EXEC SP_512_CON_PROP_PA ", "SP_512_CON_PROP_PA"},
      {"EXEC SP   ", "SP"},
      {"EXEC SP", std::nullopt},    // the first argument would join the name
      {"EXEC  SP ", std::nullopt},  // not as the component writes its prefixes
      {"exec SP ", std::nullopt},
      {"EXECUTED SP ", std::nullopt},
      {"EXEC SP 1 ", std::nullopt},  // an argument in the prefix
      {"SELECT 1 ", std::nullopt},
      {"", std::nullopt},
  };
  // Streaming the prefix names the failing case in the message.
  for (const Case& c : cases) EXPECT_EQ(procedureNamed(c.prefix), c.name) << c.prefix;
}

TEST(ProcedureCallKnown, NumericLiteralsReadAsTheParserReadsThem) {
  // Blanks around the literal are allowed, and the int/double split is the same as the parser's; a
  // default Variant marks a literal that must throw.
  struct Case {
    const char* literal;
    Variant value;  // Empty: the literal is refused
  } cases[] = {
      {"12", 12},
      {" 7 ", 7},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 2147483648.0},
      {"12.5", 12.5},
      {"12.", 12.0},
      {".5", 0.5},
      {"1E+15", 1e15},
      {"5E-05", 5e-05},
      {"12a", Variant()},
      {"1 2", Variant()},
      {"", Variant()},
  };
  for (const Case& c : cases) {
    if (c.value.isEmpty()) {
      EXPECT_THROW(numericLiteralValue(c.literal), Error) << c.literal;
      continue;
    }
    const Variant value = numericLiteralValue(c.literal);
    // The type is checked on its own, so "12" must give an int and "12." a double, not merely
    // equal numbers.
    EXPECT_EQ(value.type(), c.value.type()) << c.literal;
    EXPECT_EQ(value, c.value) << c.literal;
  }
}

// True only when the text parses to the same name and the same values, with the same types and the
// same count. 'a''b' in the text matches the value a'b once the apostrophe is undoubled.
TEST(ProcedureCallKnown, SameCallComparesNameValuesAndTheirTypes) {
  const std::vector<Variant> values = {Variant(1), Variant("a'b"), Variant::null(), Variant(2.5)};
  const std::string text = "EXEC SP 1, 'a''b', null, 2.5";
  EXPECT_TRUE(sameCall(text, {"SP", values}));
  EXPECT_FALSE(sameCall(text, {"SQ", values}));
  const std::vector<Variant> asDouble = {Variant(1.0), Variant("a'b"), Variant::null(),
                                         Variant(2.5)};
  // Passing 1.0 where the text has 1 differs in type, so the call is not the same.
  EXPECT_FALSE(sameCall(text, {"SP", asDouble}));
  // first(3) leaves out the 2.5, so the counts differ.
  EXPECT_FALSE(sameCall(text, {"SP", std::span<const Variant>(values).first(3)}));
  EXPECT_FALSE(sameCall("SELECT 1", {"SP", values}));
}

}  // namespace
}  // namespace nfpa::drivers
