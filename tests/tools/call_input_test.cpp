// nfpa call: input refused, from standard input and from --take.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tools/cli_fixture.h"

namespace nfpa {
namespace {

using test::CliTest;
using test::nfpaTool;
using test::ToolRun;

// Input that is no Variant is refused with exit status 2 and a message that names the
// parameter and shows no control character; nothing is called and nothing is printed.
TEST_F(CliTest, InputThatIsNoVariantIsRefusedNamingTheParameter) {
  // Thirty thousand levels is far past any depth the reader takes, so each deep case reaches the
  // depth refusal rather than a parse of the value.
  constexpr std::size_t kDeep = 30000;  // about 60 KB of input
  // With kDeep = 30000 this is 30000 '[' then 30000 ']', so 60000 bytes of empty lists nested in
  // one another.
  const std::string lists = std::string(kDeep, '[') + std::string(kDeep, ']');
  std::string objects;
  // Each level is an object tagged $array whose value is the next level; the innermost "[]" is
  // then closed by kDeep braces.
  for (std::size_t i = 0; i < kDeep; ++i) objects += R"({"$array": )";
  objects += "[]" + std::string(kDeep, '}');
  // The expected text is taken from json::tooDeep() rather than written out, so these cases keep
  // the reader's own wording.
  const std::string tooDeep = json::tooDeep();
  const struct {
    const char* what;
    std::string input;
    // A case passes when this text appears anywhere in standard error, so the rest of the message
    // may change freely.
    std::string message;  // a part of standard error
  } cases[] = {
      {"nested lists", R"({"mtzItem_NF": )" + lists + "}", "parameter mtzItem_NF: " + tooDeep},
      {"nested tagged arrays", R"({"mtzItem_NF": )" + objects + "}",
       "parameter mtzItem_NF: " + tooDeep},
      {"nested lists in an earlier call's output",
       R"({"result": 0, "params": {"INvntBooking_ID": 1, "mtzItem_NF": )" + lists + "}}",
       "parameter mtzItem_NF: " + tooDeep},
      {"nested lists as the whole input", lists, tooDeep},
      {"one level past the deepest array",
       R"({"mtzItem_NF": )" + std::string(62, '[') + std::string(62, ']') + "}",
       "parameter mtzItem_NF: " + tooDeep},
      {"$array that is no list", R"({"mtzItem_NF": {"$array": 5}})",
       "parameter mtzItem_NF: $array must be the list of the elements"},
      {"number too large for a double", R"({"INvntBooking_ID": 1e309})",
       "parameter INvntBooking_ID: malformed JSON on standard input: a number too large"},
      {"negative number too large for a double", R"({"INvntBooking_ID": -1e309})",
       "parameter INvntBooking_ID: malformed JSON"},
      {"400-digit whole number",
       R"({"INvntBooking_ID": 1, "mtzItem_NF": [[)" + std::string(400, '9') + "]]}",
       "parameter mtzItem_NF: malformed JSON"},
      {"number too large in an earlier call's output", R"({"params": {"INvntBooking_ID": 1e999}})",
       "parameter INvntBooking_ID: malformed JSON"},
      {"element that is not a list", R"({"mtzItem_NF": [[1,2],3]})",
       "parameter mtzItem_NF: ragged array: element 1 is not a list"},
      {"NUL byte in a tag", "{\"mtzItem_NF\": {\"$a\\u0000b\": 1}}", "unknown tag \"$a\\u0000b\""},
      {"NUL byte in a parameter name", "{\"INvnt\\u0000ID\": 1}",
       "unknown parameter \"INvnt\\u0000ID\""},
      {"escape sequence in a parameter name", "{\"\\u001b[2J\\r\": 1}",
       "unknown parameter \"\\u001b[2J\\u000d\""},
      {"NUL byte in a parameter name with a number too large", "{\"a\\u0000\": [1e400]}",
       "parameter a\\u0000: malformed JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case goes to the same method; only the JSON on standard input differs.
    const ToolRun run = call("gGrava_Item_NF_PA", c.input);
    // Status 2 marks input refused before any call, apart from 1, which call_test.cpp gets when a
    // method itself fails.
    EXPECT_EQ(run.status, 2) << run.err;
    // Only the first 500 bytes are shown on failure, so a message that echoed a deep input does
    // not flood the test log.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err.substr(0, 500);
    EXPECT_EQ(run.out, "");
    // The 1000-byte cap holds the message well under the 60000-byte inputs, so no case may echo
    // its input back.
    EXPECT_LT(run.err.size(), 1000u);
    // This is asserted before the loop below, which reads the bytes of standard error.
    ASSERT_FALSE(run.err.empty());
    for (std::size_t i = 0; i + 1 < run.err.size(); ++i)
      EXPECT_GE(static_cast<unsigned char>(run.err[i]), 0x20) << "at " << i << ": " << run.err;
  }
}

TEST_F(CliTest, NulByteInTheConnectionStringIsShownEscaped) {
  // No --db: the connection comes from the JSON alone.
  const ToolRun run = nfpaTool({"call", "gConsulta_Lista_Emb_Dest_PA"},
                               R"({"invntConecta_db": "Provider=SQLite;\u0000"})");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("cannot open connection \"Provider=SQLite;\\u0000\""), std::string::npos)
      << run.err;
  // No raw NUL byte may reach standard error at all.
  EXPECT_EQ(run.err.find('\0'), std::string::npos);
}

TEST_F(CliTest, TakeRefusesWhatItCannotTake) {
  const std::string output = (*dir_ / "take.json").string();
  // This holds an earlier call's output with OUTmtzNota_Fiscal as the one-row, one-column matrix
  // [[1]], so only column 0 exists and [3] is refused.
  std::ofstream(output) << R"({"result": 0, "params": {"OUTmtzNota_Fiscal": [[1]]}})";
  const std::string notJson = (*dir_ / "not.json").string();
  // This text is not JSON at all.
  std::ofstream(notJson) << "result 0";
  // What the JSON library's reader would stop at: a NUL byte, as at the end of the file.
  const std::string cutShort = (*dir_ / "cut.json").string();
  std::ofstream(cutShort) << R"({"result": 0, "params": {"OUTmtzNota_Fiscal": [[1]]}})" << '\0'
                          << "[[2]]";
  struct Case {
    std::string take;
    std::string message;
  } cases[] = {
      {"INvntSolicit_Embarque_Container_ID", "write NAME=FILE:PARAMETER"},
      {"Nada=" + output + ":OUTmtzNota_Fiscal", "unknown parameter \"Nada\""},
      {"INvntSolicit_Embarque_Container_ID=/nao/existe.json:X", "cannot read /nao/existe.json"},
      {"INvntSolicit_Embarque_Container_ID=" + output + ":Outro", "holds no parameter Outro"},
      {"INvntSolicit_Embarque_Container_ID=" + output + ":OUTmtzNota_Fiscal[3]", "has no column 3"},
      {"INvntSolicit_Embarque_Container_ID=" + output + ":OUTmtzNota_Fiscal[x]",
       "with a column number"},
      {"INvntSolicit_Embarque_Container_ID=" + notJson + ":X",
       "--take: " + notJson + ": malformed JSON in the file"},
      {"INvntSolicit_Embarque_Container_ID=" + cutShort + ":OUTmtzNota_Fiscal[0]",
       "--take: " + cutShort + ": malformed JSON in the file: a NUL byte at line 1, column 54 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.take);
    // An empty JSON object is enough input, since every case is refused at --take before the
    // method runs.
    const ToolRun run = call("gConsulta_NF_PA", "{}", {"--take", c.take});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace nfpa
