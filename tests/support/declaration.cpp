/*
 * Builds the sample registration for gGrava_NF_PA. invoices feeds its matrix into declaration, and
 * registrationArguments places each named value at the index the method's own parameter
 * description gives that name.
 */
#include "support/declaration.h"

#include "component/nfpa.h"

#include "checkdigit/check_digit.h"
#include "support/matrix.h"

namespace nfpa::sample {

std::string containerNumber(int serial) {
  // Adding 1000000 and dropping the first digit pads the serial to six digits: 42 gives "1000042",
  // then "000042". Serials of a million or more wrap, so 1000042 gives the same number.
  std::string first = std::to_string(1000000 + serial % 1000000).substr(1);
  first = "MSCU" + first;
  // The check digit is computed over the prefix and the serial, then appended as its decimal text.
  return first + std::to_string(*checkdigit::isoCheckDigit(first));
}

Variant invoices(int rows, const std::string& prefix) {
  // The column index comes first and the row second: 15 columns (0 to 14) by `rows` rows. Columns
  // 0, 10 and 11 are never set and stay empty.
  SafeArray m({{0, 14}, {0, rows - 1}});
  for (std::int32_t r = 0; r < rows; ++r) {
    m(1, r) = Variant(prefix + std::to_string(r + 1));
    m(2, r) = Variant("1");
    m(3, r) = Variant("Motores");
    m(4, r) = Variant("8407");
    // r % 3 picks the row's shape. With 4 rows, rows 0 and 3 get "1200,5" and a goods matrix, row
    // 1 gets "35000,75" and a vehicle, and row 2 gets neither.
    m(5, r) = Variant(r % 3 == 0 ? "1200,5" : "900");
    m(6, r) = Variant("2,5");
    m(7, r) = m(8, r) = Variant(r % 3 == 1 ? "35000,75" : "50000");
    m(9, r) = Variant("10");
    m(14, r) = Variant("1");
    if (r % 3 == 0)
      m(12, r) = Variant(test::matrixOf(6, {{Variant(), "BLOCO DO MOTOR", "8407", "UN", "2", "1"},
                                            {Variant(), "CABECOTE", "8409", "UN", "4", "3"}}));
    else if (r % 3 == 1)
      m(13, r) = Variant(test::matrixOf(4, {{Variant(), "FIAT", "CM-1", "9BWZZZ377VT004251"}}));
  }
  return Variant(std::move(m));
}

std::vector<std::pair<std::string, Variant>> declaration(const std::string& container,
                                                         Variant invoiceMatrix) {
  return {
      {"IOvntSolicit_Embarque_Container_ID", Variant("")},
      {"INvntAgendamento_Frac_ID", Variant("")},
      {"INvntOrdem_Servico_ID", Variant("1")},
      {"INvntBooking_ID", Variant("1")},
      {"INvntVIAGEM_NAVIO_ID", Variant("1")},
      {"INvntNum_Container", Variant(container)},
      {"INvntTab_Tipo_Container_ID", Variant("1")},
      {"INvntTara", Variant("2200,5")},
      {"INvntLacre1", Variant("CM9000001")},
      {"INvntLacre2", Variant("RF9000002")},
      {"INvntLacre3", Variant("")},
      {"INvntFlag_Redespachar", Variant("N")},
      {"INvntEmbarcador_ID", Variant("1")},
      {"INvntEND_EMBARCADOR_ID", Variant("1")},
      {"INvntIE_Emb", Variant("110042490114")},
      {"INvntFlag_Novo_Emb", Variant("N")},
      {"INvntDestinatario_id", Variant("2")},
      {"INvntEND_DESTINATARIO_ID", Variant("2")},
      {"INvntIE_Dest", Variant("053912345")},
      {"INvntFlag_Novo_Dest", Variant("N")},
      {"mtzNotas_Fiscais", std::move(invoiceMatrix)},
  };
}

std::vector<Variant> registrationArguments(const Variant& connection, int rows,
                                           const std::string& container,
                                           const std::string& prefix) {
  // findMethod's answer is dereferenced, so the method must exist. args starts with one default
  // Variant per parameter, and any parameter that no role or name fills keeps it.
  const MethodDescription& method = *findMethod("gGrava_NF_PA");
  std::vector<Variant> args(method.parameters.size());
  args[method.indexOf(Role::Connection)] = connection;
  args[method.indexOf(Role::Dialect)] = Variant("SQLSERVER");
  args[method.indexOf(Role::User)] = Variant(7);
  // Each name from declaration must be one of the method's parameters, because its index is
  // dereferenced without a check.
  for (auto& [name, value] : declaration(container, invoices(rows, prefix)))
    args[*method.indexOf(name)] = std::move(value);
  return args;
}

const std::vector<std::pair<std::string, int>>& ediTakeOverColumns() {
  // Built once, on the first call; the returned reference stays valid for the rest of the program.
  static const std::vector<std::pair<std::string, int>> columns = {
      {"INarrNOTA_FISCAL_ID", 0},      {"INarrNota_Fiscal", 1},     {"INarrDestinatario_ID", 4},
      {"INarrEND_DESTINATARIO_ID", 5}, {"INarrIE_Destinatario", 6}, {"INarrVal_Declarado", 9},
      {"INarrPeso_Bruto", 10},         {"INarrNum_Volumes", 11},    {"INarrVolume", 12}};
  return columns;
}

}  // namespace nfpa::sample
