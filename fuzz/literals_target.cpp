// The literal builders (db/literals.h) and the numeric field validators that feed them.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "db/literals.h"
#include "drivers/procedure_call.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "targets.h"
#include "validation/field_validators.h"

namespace nfpa::fuzz {

namespace {

using drivers::parseProcedureCall;

// The value the input describes: most often a text, else a number from the raw bytes.
Variant valueOf(std::uint8_t kind, std::string_view rest) {
  // The kind picks the value: 4 reads a double, 5 an int32 and 6 an int16 from the first bytes of
  // the rest, 7 a null, Empty or bool, and 0 to 3 the rest as text; a number kind with too few
  // bytes falls through to text too, so each input makes some value.
  switch (kind % 8) {
    case 4:
      if (rest.size() >= sizeof(double)) {
        double d;
        // The raw bytes are copied rather than cast, so any bit pattern, including NaN and
        // infinities, reaches the builders, read in the host's byte order.
        std::memcpy(&d, rest.data(), sizeof d);
        return Variant(d);
      }
      break;
    case 5:
      if (rest.size() >= sizeof(std::int32_t)) {
        std::int32_t i;
        std::memcpy(&i, rest.data(), sizeof i);
        return Variant(static_cast<int>(i));
      }
      break;
    case 6:
      if (rest.size() >= sizeof(std::int16_t)) {
        std::int16_t i;
        std::memcpy(&i, rest.data(), sizeof i);
        return Variant(i);
      }
      break;
    case 7:
      // With no bytes the value is null, with one byte it is Empty, and otherwise a bool from the
      // parity of the first byte.
      if (rest.empty()) return Variant::null();
      if (rest.size() == 1) return Variant();
      return Variant(rest[0] % 2 == 0);
    default:
      break;
  }
  return Variant(std::string(rest));
}

// The single argument of "EXEC P <literal>" as the engine reads it.
Variant engineReading(const std::string& literal, std::string_view input) {
  // Wrapping the literal as the only argument of a procedure call lets the driver's own parser
  // read it, so the check sees what a real command would carry.
  const std::string command = "EXEC P " + literal;
  std::optional<drivers::ProcedureCall> call;
  try {
    call = parseProcedureCall(command);
  } catch (const Error& e) {
    require(false, "the engine refuses the literal " + literal + ": " + e.what(), input);
  }
  // A literal that parses as zero or several arguments fails here rather than being read partly.
  require(call && call->arguments.size() == 1,
          "the literal " + literal + " is not one argument for the engine", input);
  return call->arguments[0];
}

// Only the component's Error becomes nullopt, so the checks can compare whether two builders
// raise; any other exception still escapes to the fuzzer.
template <class F>
std::optional<std::string> unlessError(F&& f) {
  try {
    return f();
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Numeric literal and comparison clause: null, or a complete number the engine reads as the
// number the literal shows; never any other text.
void numericLiteral(const Variant& v, std::string_view input) {
  const std::optional<std::string> literal = unlessError([&] { return gSQL_Numero(v); });
  const std::optional<std::string> clause = unlessError([&] { return gSQL_Comparacao(v, "="); });
  // Both builders must raise for the same values, or neither.
  require(literal.has_value() == clause.has_value(),
          "the numeric literal and the comparison clause disagree on raising", input);
  if (!literal) return;
  // A null literal must give an "is null" clause, and for a text only when its leading number
  // reads as 0.
  if (*literal == kSqlNull) {
    require(*clause == " is null", "a null literal but the clause " + *clause, input);
    if (v.isText())
      require(text::leadingNumber(v.str(), text::Exponent::Read).value == 0,
              "a text with a leading value other than 0 written as null", input);
    return;
  }
  require(*clause == " = " + *literal, "the clause " + *clause + " shows another literal", input);
  const text::LeadingNumber n = text::leadingNumber(*literal, text::Exponent::Read);
  // The literal must read fully as a number without overflow and not as 0, since every value that
  // reaches this point came out other than null.
  require(n.complete && !n.overflow && n.value != 0,
          "the literal " + *literal + " is not a complete number", input);
  const Variant read = engineReading(*literal, input);
  require(read.isNumber(), "the engine reads the literal " + *literal + " as no number", input);
  require(toNumber(read) == n.value,
          "the engine reads the literal " + *literal + " as another number", input);
  // A double is checked with a relative tolerance: for d = 1.5e10 the engine's number may differ
  // by up to 1.5e-4. Int32 and Int16 values must match exactly.
  if (v.type() == VarType::Double) {
    const double d = v.dbl();
    require(std::fabs(toNumber(read) - d) <= std::fabs(d) * 1e-14,
            "the literal " + *literal + " is far from the double", input);
  } else if (v.type() == VarType::Int32 || v.type() == VarType::Int16) {
    require(toNumber(read) == toNumber(v), "the literal of a whole number differs", input);
  }
}

// Text literal: null, or the text between apostrophes that the engine reads back unchanged.
void textLiteral(const Variant& v, std::string_view input) {
  const std::optional<std::string> literal = unlessError([&] { return gSQL_Texto(v); });
  if (!literal) return;
  if (v.isNull()) {
    require(*literal == kSqlNull, "null written as " + *literal, input);
    return;
  }
  const std::optional<std::string> shown = unlessError([&] { return toText(v); });
  require(shown.has_value(), "a text literal of a value that has no text", input);
  // Only an empty text may be written as null; any other text must come back from the engine
  // unchanged.
  if (*literal == kSqlNull) {
    require(shown->empty(), "a text written as null", input);
    return;
  }
  const Variant read = engineReading(*literal, input);
  require(read == Variant(*shown), "the engine reads another text from " + *literal, input);
}

// Comma-to-point step and character filter.
void textSteps(const Variant& v, std::string_view input) {
  const std::optional<std::string> shown = unlessError([&] { return toText(v); });
  Variant pointed;
  // The void step is wrapped in a lambda returning a string so that unlessError can report whether
  // it raised.
  const std::optional<std::string> done = unlessError([&] {
    gVirgula_Para_Ponto(v, pointed);
    return std::string();
  });
  // The step may raise only for a value with no text other than Empty; Empty is expected to give
  // an empty text.
  require(done.has_value() == (shown.has_value() || v.isEmpty()),
          "the comma-to-point step raised for a value with a text", input);
  if (done) {
    // The expected result turns every comma into a point and nothing else, so "1,5" must become
    // "1.5".
    std::string expected = shown.value_or(std::string());
    for (char& c : expected)
      if (c == ',') c = '.';
    require(pointed == Variant(expected), "the comma-to-point step changed something else", input);
  }
  const std::optional<std::string> filtered = unlessError([&] { return gFiltra_Caracteres(v); });
  if (filtered) {
    // The filter must remove each of the listed characters and never lengthen the text.
    require(filtered->find_first_of("'<>();%&+\"") == std::string::npos,
            "the filter left a filtered character", input);
    require(filtered->size() <= shown.value_or(std::string()).size(), "the filter added text",
            input);
  }
  (void)gAjusta_Decimal(v);  // never raises: a value it cannot read gives 0
  (void)gNulo_Para_Vazio(v);
}

// A value a numeric validator accepts reaches the command as the number the validator read.
void validatedNumber(const Variant& v, bool inteiro, std::string_view input) {
  Variant field = v, msg;
  const Variant none{std::string()};
  // The validator may rewrite the field, so the following steps read the field and not the
  // original value.
  const bool accepted = inteiro ? gConsiste_Inteiro("Valor", field, none, none, 7, msg, "S")
                                : gConsiste_Numero("Valor", field, none, none, 7, msg, "S");
  if (!accepted) {
    require(msg.isText() && !msg.str().empty(), "a refusal without a message", input);
    return;
  }
  // The validated field goes through the same steps a command uses, comma to point and then the
  // numeric literal, and the engine must read back exactly the number gAjusta_Decimal gives.
  const double number = toNumber(gAjusta_Decimal(field));
  Variant pointed;
  gVirgula_Para_Ponto(field, pointed);
  std::string literal;
  try {
    literal = gSQL_Numero(pointed);
  } catch (const Error& e) {
    require(
        false,
        std::string("a value the validator accepts is refused by the numeric literal: ") + e.what(),
        input);
  }
  if (literal == kSqlNull) {
    require(number == 0, "an accepted number other than 0 written as null", input);
    return;
  }
  const Variant read = engineReading(literal, input);
  require(read.isNumber() && toNumber(read) == number,
          "the engine reads another number than the validator accepted from " + literal, input);
}

// The separator is a setting for the whole process; the destructor resets it on leaving the scope,
// so each input starts from the default.
struct SeparatorGuard {
  explicit SeparatorGuard(char c) { text::setDecimalSeparator(c); }
  ~SeparatorGuard() { text::setDecimalSeparator(std::nullopt); }
};

}  // namespace

int literals(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Bit 0 of the first byte picks the separator and the other bits the kind: 9 gives ',' and kind
  // 4, a double.
  SeparatorGuard separator((data[0] & 1) ? ',' : '.');
  const Variant v = valueOf(static_cast<std::uint8_t>(data[0] >> 1), input.substr(1));
  numericLiteral(v, input);
  textLiteral(v, input);
  textSteps(v, input);
  // Each value goes through both validators, the general number one first and the whole number one
  // second.
  validatedNumber(v, false, input);
  validatedNumber(v, true, input);
  return 0;
}

}  // namespace nfpa::fuzz
