// The tables whose size follows a terminal's history, for the tests that look for statements
// reading one of them whole (history_plans_test.cpp, server_history_plans_test.cpp).
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace nfpa::test {

// Every table grows with the history but these: system rows, working tables, and the codes a
// terminal keeps (ports, municipalities, ships, NCM, types). Any case, as the engines name them.
inline bool growsWithHistory(std::string_view table) {
  static const std::set<std::string, std::less<>> fixed = {"TAB_PARAMETRO_SISTEMA",
                                                           "TAB_TIPO_MSG",
                                                           "STORED_PROCEDURES",
                                                           "RECUSA_PROCEDURE",
                                                           "PORTO",
                                                           "MUNICIPIO",
                                                           "NAVIO",
                                                           "TAB_TIPO_CONTAINER",
                                                           "TAB_TIPO_MODAL_TRANSPORTE",
                                                           "TIPO_PROPOSTA",
                                                           "FAMILIA_PRODUTO",
                                                           "TAB_TIPO_PRODUTO",
                                                           "TAB_UNIDADE_COBRANCA",
                                                           "NCM"};
  return !fixed.contains(text::toUpper(table));
}

}  // namespace nfpa::test
