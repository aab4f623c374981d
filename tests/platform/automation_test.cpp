// The automation registry: creating objects by class identifier or program identifier and
// calling their methods by name with arguments by reference.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/errors.h"

#include "support/fixture.h"

namespace nfpa {
namespace {

using test::errorOf;

// A small automation class: Soma(a, b) returns a + b; Dobra(x) doubles x in place.
class Calculator final : public Dispatch {
 public:
  // The tests read this name back after createObject to confirm that the registered factory
  // produced this class.
  std::string typeName() const override { return "Calculator"; }
  const std::vector<MethodInfo>& methods() const override {
    // The table is a function-local static, so every call returns the same vector. Dispid 1 lists
    // two parameters and dispid 2 lists one; the argument-count refusals in the last test line up
    // with these lists.
    static const std::vector<MethodInfo> m = {{1, "Soma", {"a", "b"}}, {2, "Dobra", {"x"}}};
    return m;
  }
  // Arguments arrive as pointers, so case 2 writes into the caller's own Variant. This override
  // indexes args without checking their count, so it relies on being reached only with as many
  // arguments as the method lists.
  Variant invoke(int dispid, std::span<Variant* const> args) override {
    switch (dispid) {
      case 1:
        // Both arguments pass through toNumber, so 2 and 3.5 add to the double 5.5 rather than
        // keeping the first one's kind.
        return toNumber(*args[0]) + toNumber(*args[1]);
      case 2:
        *args[0] = toNumber(*args[0]) * 2;
        // The doubled value goes back through the argument; the call's own result is just true.
        return true;
    }
    // Any dispid not handled above ends here with the same error that unknown method names
    // produce.
    throw Error(errc::kMethodNotSupported, "no such dispid");
  }
};

class Automation : public testing::Test {
 protected:
  // The class is registered once for the whole suite, under a braced class identifier and a
  // program identifier. Its factory makes a new Calculator on every call, which is why two
  // creations compare unequal below.
  static void SetUpTestSuite() {
    registerClass("{6B29FC40-CA47-1067-B31D-00DD010662DA}", "Teste.Calculadora",
                  [] { return std::make_shared<Calculator>(); });
  }
};

TEST_F(Automation, CreateByClassIdOrProgIdWithoutRegardToCase) {
  // Both identifiers appear in mixed, upper and lower case; every spelling must resolve to the
  // same class.
  const char* names[] = {
      "{6B29FC40-CA47-1067-B31D-00DD010662DA}",
      "{6b29fc40-ca47-1067-b31d-00dd010662da}",
      "Teste.Calculadora",
      "TESTE.CALCULADORA",
      "teste.calculadora",
  };
  for (const char* name : names) {
    std::shared_ptr<Dispatch> object = createObject(name);
    ASSERT_NE(object, nullptr) << name;
    EXPECT_EQ(object->typeName(), "Calculator");
  }
  // Each creation is a new object.
  EXPECT_NE(createObject("Teste.Calculadora"), createObject("Teste.Calculadora"));
}

// The last name differs only by a leading space, so lookup does not trim the name it is given.
TEST_F(Automation, UnknownClassIs429) {
  const char* names[] = {"Teste.Outra", "", "{00000000-0000-0000-0000-000000000000}",
                         " Teste.Calculadora"};
  for (const char* name : names)
    EXPECT_EQ(errorOf([&] { createObject(name); }), errc::kCannotCreateObject) << name;
}

TEST_F(Automation, InvokeByNameWithArgumentsByReference) {
  std::shared_ptr<Dispatch> object = createObject("Teste.Calculadora");
  // This overload passes each vector element by reference, so the vector can see any write-back.
  std::vector<Variant> args{2, 3.5};
  EXPECT_EQ(object->invoke("soma", args), Variant(5.5));
  // dispidOf and method match names regardless of case, as invoke does with "soma".
  EXPECT_EQ(object->dispidOf("DOBRA"), 2);
  EXPECT_EQ(object->method("dobra").parameters, std::vector<std::string>{"x"});

  // 21 is doubled in place to 42.0; the stored value becomes a double because toNumber returns
  // one.
  std::vector<Variant> inOut{21};
  EXPECT_EQ(object->invoke("Dobra", inOut), Variant(true));
  EXPECT_EQ(inOut[0], Variant(42.0));

  // Passing a span of pointers lets the method write straight into a variable the caller owns,
  // here turning 4 into 8.0.
  Variant x(4);
  Variant* refs[] = {&x};
  object->invoke("Dobra", std::span<Variant* const>(refs));
  EXPECT_EQ(x, Variant(8.0));
}

TEST_F(Automation, UnknownMethodIs438AndWrongArgumentCountIs450) {
  std::shared_ptr<Dispatch> object = createObject("Teste.Calculadora");
  std::vector<Variant> none;
  std::vector<Variant> one{1};
  std::vector<Variant> three{1, 2, 3};
  EXPECT_EQ(errorOf([&] { object->invoke("Subtrai", one); }), errc::kMethodNotSupported);
  // An empty method name is treated like any other unknown name.
  EXPECT_EQ(errorOf([&] { object->invoke("", one); }), errc::kMethodNotSupported);
  // "Som" is a prefix of a real method, so names must match whole rather than by their start.
  EXPECT_EQ(errorOf([&] { object->dispidOf("Som"); }), errc::kMethodNotSupported);
  // With one argument, Soma would read a second argument that does not exist. The call is refused
  // with 450 instead, and one[0] is left untouched.
  EXPECT_EQ(errorOf([&] { object->invoke("Soma", one); }), 450);
  EXPECT_EQ(errorOf([&] { object->invoke("Soma", three); }), 450);
  EXPECT_EQ(errorOf([&] { object->invoke("Dobra", none); }), 450);
  // Nothing was written on a refused call.
  EXPECT_EQ(one[0], Variant(1));
}

}  // namespace
}  // namespace nfpa
