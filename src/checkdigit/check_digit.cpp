/*
 * Judges a container number by its ISO 6346 check digit and offers that check as a dispatch class
 * with one method, dispid 1, taking five by-reference variants. invoke checks the dispid and the
 * argument count, then forwards to gConsiste_Digito_Container. That method trims the number, lets
 * isoCheckDigit validate the shape of the first ten characters and compute the digit, and then
 * compares the eleventh character with it. registerClass registers a factory that makes a new
 * instance on each request.
 */
#include "checkdigit/check_digit.h"

#include <cctype>

#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa::checkdigit {

namespace {

// Letter values run from 10 (A) upwards, skipping 11, 22 and 33: multiples of 11 would make
// some errors undetectable.
int letterValue(char c) {
  // Each letter before c adds one, and a multiple of 11 is stepped over; for 'C': 'A' gives 11,
  // which moves to 12, then 'B' gives 13. Only upper-case letters give the intended values, so the
  // caller upper-cases first.
  int v = 10;
  for (char l = 'A'; l < c; ++l) {
    ++v;
    if (v % 11 == 0) ++v;
  }
  return v;
}

// Letters of the owner code and category, whatever the process locale says a letter is.
bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::optional<int> isoCheckDigit(std::string_view firstTen) {
  if (firstTen.size() != 10) return std::nullopt;
  int sum = 0;
  for (int i = 0; i < 10; ++i) {
    char c = firstTen[i];
    int value;
    if (i < 4) {
      if (!isAsciiLetter(c)) return std::nullopt;
      value = letterValue(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    } else {
      if (c < '0' || c > '9') return std::nullopt;
      value = c - '0';
    }
    // Position i counts with weight 2^i, from 1 up to 512; even the largest inputs (Z in each
    // letter slot, 9 in each digit slot) sum to 9642, so an int holds it.
    sum += value << i;  // weight 2 to the power of the position
  }
  // A remainder of 10 becomes digit 0, so the result is always 0 to 9.
  return sum % 11 % 10;
}

Variant ContainerCheckDigit::gConsiste_Digito_Container(Variant&, Variant&, Variant&,
                                                        Variant& containerNumber,
                                                        Variant& message) {
  std::string number;
  try {
    number = std::string(text::trim(toText(containerNumber)));
  } catch (const Error&) {
    number.clear();  // null, or a value with no text form: nothing was informed
  }
  if (number.empty()) {
    message = Variant("Número do container não informado.");
    return Variant(kMalformed);
  }
  // Any length other than 11 after trimming, 10 or 12 alike, leaves expected empty and is reported
  // as malformed.
  auto expected =
      number.size() == 11 ? isoCheckDigit(std::string_view(number).substr(0, 10)) : std::nullopt;
  if (!expected || number[10] < '0' || number[10] > '9') {
    message =
        Variant("O número do container " + number + " é inválido: informe 4 letras e 7 dígitos.");
    return Variant(kMalformed);
  }
  if (number[10] - '0' != *expected) {
    message = Variant("O dígito verificador do container " + number + " não confere.");
    return Variant(kWrongDigit);
  }
  return Variant(kValid);
}

// The parameter names are listed in the method's own order; the static vector is built once and
// shared by every instance.
const std::vector<MethodInfo>& ContainerCheckDigit::methods() const {
  static const std::vector<MethodInfo> m = {
      {1,
       "gConsiste_Digito_Container",
       {"invntUsuario_internet_id", "invntBase_dados", "invntConecta_db", "INvntNum_Container",
        "outvntMsg_Ret"}}};
  return m;
}

Variant ContainerCheckDigit::invoke(int dispid, std::span<Variant* const> args) {
  if (dispid != 1) throw Error(errc::kMethodNotSupported, "Object doesn't support this method");
  // Checked before indexing args[0..4], so a short list never reaches the method.
  if (args.size() != 5) throw Error(errc::kWrongArgumentCount, "Wrong number of arguments");
  return gConsiste_Digito_Container(*args[0], *args[1], *args[2], *args[3], *args[4]);
}

void registerClass() {
  nfpa::registerClass(std::string(kClassId), std::string(kProgId),
                      [] { return std::make_shared<ContainerCheckDigit>(); });
}

}  // namespace nfpa::checkdigit
