/*
 * Checks json::quickCallArguments against the full reading path, in which readCallInput parses the
 * text and callArguments maps it onto a method's parameters, throwing CallInputError on refusal.
 * For each case the quick reader must either return nullopt and leave the text to the full reader,
 * or return exactly the full reader's `given` member and values, parameter by parameter. A second
 * test pins the full reader's refusal texts and checks that json::hostedArguments throws the same
 * refusal text for each. Inputs are a table of literal texts plus an example declaration read from
 * the NFPA_EXAMPLES directory.
 */
#include "json/quick_input.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "json/call.h"
#include "json/variant.h"

namespace nfpa {
namespace {

using namespace std::string_literals;

// Phrases that the readers put into their messages; the second shows up in refusals such as
// "malformed JSON in the request body: ...".
constexpr json::InputSource kSource{"the request body", "in the request body"};

// What the full reader gives for `text`: the arguments, or the refusal's message.
struct FullReading {
  // Set when the full reader accepts the text; `refusal` is then empty.
  std::optional<json::CallArguments> args;
  std::string refusal;
};

// Turns the full path's throw into a value, so both readers' outcomes can be compared side by side
// without a try block per case.
FullReading fullReading(const MethodDescription& method, const std::string& text) {
  try {
    return {json::callArguments(method, json::readCallInput(text, kSource), kSource), {}};
  } catch (const json::CallInputError& e) {
    // json::refusal gives the same wording that RefusalsAreTheFullReaders compares against
    // hostedArguments.
    return {std::nullopt, json::refusal(e)};
  }
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  // A file that cannot be opened gives an empty iterator range, hence an empty string, which the
  // first test asserts against.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wraps `inside` in `levels` brackets on each side; nested(2, "1") is "[[1]]", a list of lists.
std::string nested(int levels, const std::string& inside) {
  return std::string(static_cast<std::size_t>(levels), '[') + inside +
         std::string(static_cast<std::size_t>(levels), ']');
}

// The quick reader either gives what the full reader gives, or leaves the text to it: never
// other arguments, and never a refusal of its own.
TEST(QuickInput, GivesWhatTheFullReaderGivesOrLeavesTheTextToIt) {
  // Both methods are dereferenced without a check; findMethod must know them for the test to run.
  const MethodDescription& registration = *findMethod("gGrava_NF_PA");
  const MethodDescription& reading = *findMethod("gConsulta_Lista_Emb_Dest_PA");
  const std::string declaration = fileText(std::string(NFPA_EXAMPLES) + "/declaration.json");
  // Guards against a missing example file, which would otherwise make the whole-declaration case
  // test only "".
  ASSERT_FALSE(declaration.empty());

  const struct {
    const char* name;
    const MethodDescription& method;
    std::string text;
    // For true cases the quick result must exist and match the full reader's; for false ones only
    // the nullopt is checked, since the full reader may accept or refuse them.
    bool quick;  // whether the quick reader reads it itself
  } cases[] = {
      {"a whole declaration", registration, declaration, true},
      {"the output of an earlier call", reading,
       R"({"result": 0, "params": {"invntUsuario_internet_id": 7, "invntBase_dados": "X"}})", true},
      {"params alone", reading, R"({"params": {"invntUsuario_internet_id": 7}})", true},
      {"every scalar form", reading,
       R"({"invntUsuario_internet_id": -2147483648, "invntBase_dados": null,
           "INvntSolicit_Embarque_Container_ID": 2147483648, "INvntAgendamento_Frac_ID": true,
           "OUTarrEmbarcador_Destinatario": "São Paulo \"\\ \u00e9 \u0001", "outvntMsg_Ret": -0})",
       true},
      {"numbers the JSON library keeps as it reads them", reading,
       R"({"invntUsuario_internet_id": 18446744073709551615, "invntBase_dados": -0.0,
           "INvntSolicit_Embarque_Container_ID": 1e-400, "INvntAgendamento_Frac_ID": 5.0,
           "outvntMsg_Ret": 1E3})",
       true},
      {"tagged values", reading,
       R"({"invntBase_dados": {"$empty": true}, "INvntAgendamento_Frac_ID": {"$int16": -7},
           "outvntMsg_Ret": {"$date": "2026-03-03T14:05:09"},
           "OUTarrEmbarcador_Destinatario": {"$array": [[1], [2]], "$lbound": [1, 0]}})",
       true},
      {"a matrix holding tagged matrices", reading,
       R"({"OUTarrEmbarcador_Destinatario":
           [[1, {"$array": [[5, 6]], "$lbound": [0, 1]}], [2, {"$empty": true}]]})",
       true},
      {"sixty dimensions", reading, R"({"OUTarrEmbarcador_Destinatario": )" + nested(60, "1") + "}",
       true},
      {"an empty object", reading, "{}", true},
      // Past the thread's parser: read by one of its own, from a copy that goes before the values
      // are made.
      {"more than 64 KB", reading,
       R"({"outvntMsg_Ret": "\u00e9)" + std::string(64 * 1024, 'a') +
           R"(", "OUTarrEmbarcador_Destinatario": [["x\n", 2], ["y", 4]]})",
       true},

      // Left to the full reader, which takes some and refuses the others.
      {"a name given twice", reading,
       R"({"invntUsuario_internet_id": 1, "invntUsuario_internet_id": 2})", false},
      {"a name given twice in params", reading,
       R"({"params": {"invntBase_dados": "X", "invntBase_dados": "Y"}})", false},
      {"a name given twice in a tagged value", reading,
       R"({"invntBase_dados": {"$int16": 1, "$int16": 2}})", false},
      {"$empty given twice", reading, R"({"invntBase_dados": {"$empty": true, "$empty": true}})",
       false},
      {"a NUL byte after the object", reading, "{\"invntBase_dados\": 1}\0 2"s, false},
      {"a NUL byte inside a text", reading, "{\"invntBase_dados\": \"a\0b\"}"s, false},
      {"an unknown parameter", reading, R"({"invntUsuario": 1})", false},
      {"params beside other members", reading, R"({"params": {}, "invntBase_dados": "X"})", false},
      {"params that is no object", reading, R"({"params": 5})", false},
      {"malformed JSON", reading, R"({"invntBase_dados": )", false},
      {"text after the object", reading, R"({"invntBase_dados": 1} 2)", false},
      {"a list", reading, "[1, 2]", false},
      {"nothing", reading, "", false},
      {"a ragged matrix", reading, R"({"OUTarrEmbarcador_Destinatario": [[1, 2], [3]]})", false},
      {"an unknown tag", reading, R"({"invntBase_dados": {"$foo": 1}})", false},
      {"$empty false", reading, R"({"invntBase_dados": {"$empty": false}})", false},
      {"$empty beside another tag", reading,
       R"({"invntBase_dados": {"$empty": true, "$int16": 1}})", false},
      {"sixty-one dimensions", reading,
       R"({"OUTarrEmbarcador_Destinatario": )" + nested(61, "1") + "}", false},
      {"deeper than the reader goes", reading,
       R"({"OUTarrEmbarcador_Destinatario": )" + nested(5000, "1") + "}", false},
      {"a number beyond a double", reading, R"({"invntBase_dados": 1e400})", false},
      {"a whole number beyond 64 bits", reading, R"({"invntBase_dados": 18446744073709551616})",
       false},
      {"a lone surrogate", reading, R"({"invntBase_dados": "\ud800"})", false},
      {"bytes that are no UTF-8", reading, "{\"invntBase_dados\": \"\xC3\x28\"}", false},
      {"a byte order mark", reading, "\xEF\xBB\xBF{\"invntBase_dados\": 1}", false},
  };
  // Each case runs through both readers on the same method and text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<json::CallArguments> quick = json::quickCallArguments(c.method, c.text);
    const FullReading full = fullReading(c.method, c.text);
    // The quick reader taking text it should leave, or leaving text it should take, fails here
    // before any value is compared.
    EXPECT_EQ(quick.has_value(), c.quick);
    if (!quick) continue;
    // If the quick reader accepted text the full reader refuses, the refusal is printed and the
    // case stops.
    ASSERT_TRUE(full.args) << full.refusal;
    EXPECT_EQ(quick->given, full.args->given);
    // `values` lines up with the method's parameters, so a size mismatch would make the index loop
    // below read past one of them.
    ASSERT_EQ(quick->values.size(), full.args->values.size());
    for (std::size_t i = 0; i < quick->values.size(); ++i)
      EXPECT_EQ(quick->values[i], full.args->values[i]) << c.method.parameters[i].name;
  }
}

// Over the hosts' entry, a refusal reads as the full reader words it, whichever reader began.
TEST(QuickInput, RefusalsAreTheFullReaders) {
  // All refusal cases run against the same reading method, whose parameters the texts name.
  const MethodDescription& reading = *findMethod("gConsulta_Lista_Emb_Dest_PA");
  // Used only by hostedArguments.
  constexpr json::ConnectionOwner kOwner{"the service", "the service's database"};
  // Every duplicate-name refusal begins with this, whether the duplicate is a parameter, a member
  // of params, a top-level "result" or a tag inside a value.
  const std::string twice = "malformed JSON in the request body: the name ";
  const struct {
    std::string text;
    // A trailing "..." is cut off and the rest matched as a prefix: "unknown parameter
    // \"invntUsuario\" of ..." accepts any refusal starting "unknown parameter \"invntUsuario\" of
    // ".
    std::string message;  // the whole refusal, or its start when it ends with "..."
  } cases[] = {
      {R"({"invntUsuario": 1})", "unknown parameter \"invntUsuario\" of ..."},
      {R"({"OUTarrEmbarcador_Destinatario": [[1, 2], [3]]})",
       "parameter OUTarrEmbarcador_Destinatario: ..."},
      {R"({"OUTarrEmbarcador_Destinatario": )" + nested(61, "1") + "}",
       "parameter OUTarrEmbarcador_Destinatario: " + json::tooDeep() + " ..."},
      {R"({"invntBase_dados": )", "malformed JSON in the request body: ..."},
      // The JSON library's reader stops at a NUL byte, as at the end of the text.
      {"{\"invntBase_dados\": 1}\0{\"x\": 1}"s,
       "malformed JSON in the request body: a NUL byte at line 1, column 23 (inside a text, write "
       "\\u0000)"},
      {"{\"invntBase_dados\": 1}\0"s,
       "malformed JSON in the request body: a NUL byte at line 1, column 23 ..."},
      {"{\n  \"invntBase_dados\": \"a\0b\"\n}"s,
       "malformed JSON in the request body: a NUL byte at line 2, column 24 ..."},
      {" \0"s, "malformed JSON in the request body: a NUL byte at line 1, column 2 ..."},
      // A name given twice in one object, at any depth.
      {R"({"invntUsuario_internet_id": 1, "invntBase_dados": "X", "invntUsuario_internet_id": 2})",
       twice + "\"invntUsuario_internet_id\" is given twice in one object"},
      {R"({"result": 0, "params": {"invntBase_dados": "X", "invntBase_dados": "Y"}})",
       twice + "\"invntBase_dados\" is given twice in one object"},
      {R"({"result": 0, "result": 0, "params": {}})",
       twice + "\"result\" is given twice in one object"},
      {R"({"params": {"OUTarrEmbarcador_Destinatario": {"$array": [1], "$lbound": [1], )"
       R"("$lbound": [0]}}})",
       "parameter OUTarrEmbarcador_Destinatario: " + twice +
           "\"$lbound\" is given twice in one object"},
      {R"({"invntBase_dados": [[{"$empty": true, "$empty": true}]]})",
       "parameter invntBase_dados: " + twice + "\"$empty\" is given twice in one object"},
      {R"({"invntBase_dados": {"$date": "2026-03-03T14:05:09", "$dat\u0065": "x"}})",
       "parameter invntBase_dados: " + twice + "\"$date\" is given twice in one object"},
  };
  // For each text the full reader must refuse with the expected wording, and hostedArguments must
  // throw that same text.
  for (const auto& c : cases) {
    // The trace shows at most 60 characters, through json::printable, since several texts hold NUL
    // bytes or very long bracket runs.
    SCOPED_TRACE(json::printable(c.text.substr(0, 60)));
    const FullReading full = fullReading(reading, c.text);
    // A text the full reader accepts stops the case here, before the message comparison.
    ASSERT_FALSE(full.args);
    if (c.message.ends_with("..."))
      EXPECT_TRUE(full.refusal.starts_with(c.message.substr(0, c.message.size() - 3)))
          << full.refusal;
    else
      EXPECT_EQ(full.refusal, c.message);
    try {
      json::hostedArguments(reading, c.text, kSource, kOwner);
      // Reached only if hostedArguments returned instead of throwing.
      ADD_FAILURE() << "no refusal";
    } catch (const json::CallInputError& e) {
      // Compared with the full reader's refusal rather than with c.message, so prefix cases are
      // held to the whole text.
      EXPECT_EQ(json::refusal(e), full.refusal);
    }
  }
}

}  // namespace
}  // namespace nfpa
