// What the tests of the registration procedures share: the rows of the tables a registration
// writes, to show that a refused or failed call left them as they were, and a trigger that
// makes a chosen write fail half-way through a call.
#pragma once

#include <string>
#include <vector>

#include "refdb/procedure_calls.h"
#include "support/fixture.h"

namespace nfpa::test {

inline const Variant kNull = Variant::null();

// Refusals that several procedures share.
inline const std::string kNoRequest = "Solicitação de embarque não cadastrada.";
inline const std::string kNoDocument = "Documento de transporte não cadastrado.";

// Every row of a table, in the order of its key.
inline Rows rowsOf(Database& db, const std::string& table) {
  return db.query("SELECT * FROM " + table + " ORDER BY 1").rows;
}

// Every row of every table that registering containers, requests, transport documents and
// invoices writes, table by table.
inline std::vector<Rows> registrationRows(Database& db) {
  std::vector<Rows> rows;
  for (const char* table :
       {"CONTAINER", "SOLICIT_EMBARQUE_CONTAINER", "AGENDAMENTO_FRAC", "DOCTO_TRANSPORTE",
        "DOCTO_TRANSP_SOLICIT_CONTAINER", "AGEND_FRAC_DOCTO_TRANSP", "NOTA_FISCAL",
        "ITEM_NOTA_FISCAL", "NOTA_FISCAL_EDI", "RECUSA_PROCEDURE"})
    rows.push_back(rowsOf(db, table));
  return rows;
}

// Makes every `event` ("UPDATE", "DELETE", "INSERT") on `table` fail, as a broken write would.
inline void failOn(Database& db, const std::string& event, const std::string& table) {
  db.exec("CREATE TRIGGER FALHA_TESTE BEFORE " + event + " ON " + table +
          " BEGIN SELECT RAISE(ABORT, 'falha de teste'); END");
}

}  // namespace nfpa::test
