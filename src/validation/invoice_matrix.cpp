#include "validation/invoice_matrix.h"

#include <unordered_map>

#include "db/literals.h"
#include "db/matrices.h"
#include "validation/values.h"

namespace nfpa::mNFPA {

using namespace matrix::invoice;

bool invoiceRowFilled(const SafeArray& m, std::int32_t r) {
  for (std::int32_t c : {kNumber, kSeries, kKindOfGoods})
    if (!blank(m(c, r))) return true;
  for (std::int32_t c : {kNcm, kWeight, kVolume, kGoodsValue, kInsuredValue, kPackages})
    if (filledInRowTest(m(c, r))) return true;
  return false;
}

bool invoiceRowStored(const SafeArray& m, std::int32_t r) {
  return positiveNumber(m(kId, r));
}

std::optional<std::string> repeatedInvoiceNumber(const SafeArray& m) {
  // For each trimmed number: the first row that may open a pair (its number is not the empty
  // text), and the first later row with the same trimmed number. That row i is the smallest
  // i of its number, and the pair with the smallest i over all numbers is the one the
  // pairwise scan finds first. A null number neither opens nor closes a pair: it has no text
  // to compare.
  struct Pair {
    std::int32_t first = 0, second = 0;
    bool opened = false, closed = false;
  };
  std::unordered_map<std::string, Pair> pairs;
  const Pair* found = nullptr;
  for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) {
    const Variant& number = m(kNumber, r);
    if (number.isNull()) continue;
    Pair& p = pairs[toText(trimmed(number))];
    if (p.opened && !p.closed) {
      p.second = r;
      p.closed = true;
      if (!found || p.first < found->first) found = &p;
    } else if (!p.opened && !toText(gNulo_Para_Vazio(number)).empty()) {
      p.first = r;
      p.opened = true;
    }
  }
  if (!found) return std::nullopt;
  return "A Nota Fiscal " + toText(m(kNumber, found->first)) + " - Linha " +
         std::to_string(std::int64_t{found->second} + 1) +
         " já está cadastrada para este Embarcador/Destinatário. ";
}

}  // namespace nfpa::mNFPA
