// The container check-digit component: a separate automation class that judges a container
// number by its ISO 6346 check digit. Callers create a new instance for each check and call
// gConsiste_Digito_Container by name:
//
//   gConsiste_Digito_Container(user id, dialect, connection, container number, message)
//
// It answers 0 for a valid number; 1 for a malformed one and 2 for a wrong check digit, with
// a message naming the container. The number is judged without surrounding blanks.
#pragma once

#include <optional>
#include <string_view>

#include "platform/automation.h"

namespace nfpa::checkdigit {

inline constexpr std::string_view kClassId = "{9C4F2B61-3D7A-4E15-8B2C-6346A0C0D161}";
inline constexpr std::string_view kProgId = "k512DigitoContainer.Container";

inline constexpr std::int16_t kValid = 0;
inline constexpr std::int16_t kMalformed = 1;
inline constexpr std::int16_t kWrongDigit = 2;

// The check digit of an owner code (three letters), a category letter and six digits; nullopt
// when the ten characters are not of that form. Letters count without regard to case.
std::optional<int> isoCheckDigit(std::string_view firstTen);

class ContainerCheckDigit final : public Dispatch {
 public:
  Variant gConsiste_Digito_Container(Variant& user, Variant& dialect, Variant& connection,
                                     Variant& containerNumber, Variant& message);

  const std::vector<MethodInfo>& methods() const override;
  Variant invoke(int dispid, std::span<Variant* const> args) override;
  using Dispatch::invoke;
  std::string typeName() const override { return "Container"; }
};

void registerClass();

}  // namespace nfpa::checkdigit
