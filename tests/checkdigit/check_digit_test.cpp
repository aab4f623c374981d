// The container check-digit component, created and called the way its callers do: through the
// object registry, by name, with five arguments.
#include "checkdigit/check_digit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/nfpa.h"
#include "platform/errors.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

// The component overwrites this text only when it writes a message, so a result that must leave
// the message alone is checked by finding this text unchanged in the fifth argument.
constexpr const char* kUntouched = "mensagem anterior";

struct Answer {
  std::int16_t result;
  Variant message;
};

// Creates the component by program id, as callers do, and passes the number as the fourth of five
// arguments. The message is read back from args[4] after the call, because invoke receives the
// vector and may rewrite its entries.
Answer judge(const Variant& number) {
  registerClasses();
  std::shared_ptr<Dispatch> component = createObject(checkdigit::kProgId);
  std::vector<Variant> args = {Variant(7), Variant("SQLSERVER"), Variant(), number,
                               Variant(kUntouched)};
  Variant result = component->invoke("gConsiste_Digito_Container", args);
  return {toInt16(result), args[4]};
}

struct Case {
  const char* number;
  std::int16_t result;
  // nullptr means the fifth argument must still hold kUntouched after the call.
  const char* named;  // the container the message names; nullptr when no message is written
};

// Worked example for CSQU3054383: C13 S30 Q28 U32 and the digits 3054438… weighted 1,2,4…512 give
// 13+60+112+256+48+0+320+512+768+4096 = 6185. 6185 mod 11 is 3, which matches the last digit.
// Spaces around a number are ignored, and a message names the number without them.
const Case kCases[] = {
    // Valid: the check digit is the weighted sum modulo 11, then modulo 10.
    {"CSQU3054383", checkdigit::kValid, nullptr},
    {"MSCU6639870", checkdigit::kValid, nullptr},
    {"TGHU9876542", checkdigit::kValid, nullptr},
    {"LVKU0000018", checkdigit::kValid, nullptr},  // L and V: values 23 and 34 (22, 33 skipped)
    {"BICU1234565", checkdigit::kValid, nullptr},  // B: value 12 (11 skipped)
    {"ZZZU9999992", checkdigit::kValid, nullptr},
    {"KLMJ0000004", checkdigit::kValid, nullptr},
    {"VWXZ3141597", checkdigit::kValid, nullptr},
    {"CSQU0000070", checkdigit::kValid, nullptr},  // sum modulo 11 is 10: check digit 0
    {"csqu3054383", checkdigit::kValid, nullptr},  // letters without regard to case
    {"  CSQU3054383 ", checkdigit::kValid, nullptr},
    // Wrong check digit.
    {"CSQU3054384", checkdigit::kWrongDigit, "CSQU3054384"},
    {"MSCU6639871", checkdigit::kWrongDigit, "MSCU6639871"},
    {"CSQU0000071", checkdigit::kWrongDigit, "CSQU0000071"},
    {" CSQU3054380 ", checkdigit::kWrongDigit, "CSQU3054380"},
    // Malformed.
    {"CSQU305438", checkdigit::kMalformed, "CSQU305438"},
    {"CSQU30543830", checkdigit::kMalformed, "CSQU30543830"},
    {"CS1U3054383", checkdigit::kMalformed, "CS1U3054383"},
    {"CSQU30A4383", checkdigit::kMalformed, "CSQU30A4383"},
    {"CSQU305438X", checkdigit::kMalformed, "CSQU305438X"},
    {"CSQ 3054383", checkdigit::kMalformed, "CSQ 3054383"},
    {"ÇSQU305438", checkdigit::kMalformed, "ÇSQU305438"},
};

TEST(CheckDigit, JudgesContainerNumbers) {
  // Every case runs under both decimal separators, so the judgement must not depend on that
  // setting.
  for (char sep : {'.', ','}) {
    test::DecimalSeparator guard(sep);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.number);
      Answer a = judge(Variant(c.number));
      EXPECT_EQ(a.result, c.result);
      if (c.named == nullptr) {
        EXPECT_EQ(toText(a.message), kUntouched);
      } else {
        // Searching for the number with a space on each side requires the message to name it
        // whole, not as part of a longer word.
        EXPECT_NE(toText(a.message).find(std::string(" ") + c.named + " "), std::string::npos)
            << toText(a.message);
      }
    }
  }
}

TEST(CheckDigit, NothingInformedIsMalformed) {
  // Null, empty, empty text and blank text all count as no number at all. Each gets the malformed
  // code and the same fixed message, not the one that names a container.
  for (const Variant& number : {Variant::null(), Variant(), Variant(""), Variant("   ")}) {
    Answer a = judge(number);
    EXPECT_EQ(a.result, checkdigit::kMalformed);
    EXPECT_EQ(toText(a.message), "Número do container não informado.");
  }
}

TEST(CheckDigit, CreatedByClassIdAsWellAsProgramId) {
  registerClasses();
  // The class id must reach the same component as the program id. Only the result is checked here,
  // so the message argument starts empty.
  std::shared_ptr<Dispatch> component = createObject(checkdigit::kClassId);
  std::vector<Variant> args = {Variant(1), Variant("ORACLE"), Variant(), Variant("CSQU3054383"),
                               Variant()};
  EXPECT_EQ(toInt16(component->invoke("gConsiste_Digito_Container", args)), checkdigit::kValid);
}

TEST(CheckDigit, UnregisteredClassCannotBeCreated) {
  registerClasses();
  try {
    // An id that registerClasses never registered makes createObject throw an Error. Its
    // kCannotCreateObject number must equal 429.
    createObject("{00000000-0000-0000-0000-000000000000}");
    FAIL() << "an unregistered class was created";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errc::kCannotCreateObject);
    EXPECT_EQ(e.number(), 429);
  }
}

TEST(CheckDigit, WrongNumberOfArgumentsIsRefusedByTheCall) {
  registerClasses();
  std::shared_ptr<Dispatch> component = createObject(checkdigit::kProgId);
  // Only one argument is sent instead of five. The call itself must refuse it by throwing error
  // 450 rather than returning a result code.
  std::vector<Variant> args = {Variant("CSQU3054383")};
  try {
    component->invoke("gConsiste_Digito_Container", args);
    FAIL() << "a call with one argument was accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 450);
  }
}

}  // namespace
}  // namespace nfpa
