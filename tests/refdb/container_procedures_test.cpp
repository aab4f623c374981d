// The reference database's container checks, called through the engine on the demo data:
// whether one more shipper/recipient pair fits the container or booking, and whether an
// invoice number of the submission is already in another container of the shipper.
#include <gtest/gtest.h>

#include <string>

#include "refdb/procedure_calls.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;
using test::expectAccepted;
using test::expectRefused;

// ---- SP_512_CONSISTE_QTDE_DEST_PA1 -----------------------------------------------------------

// Arguments: request, booking, shipper, shipper address, recipient, recipient address, shipper
// state registration, recipient state registration, stored-invoices flag.
const std::string kQuantity = "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 ";

// The number 3 in both refusals matches the limit set by proposal 1 of booking 1. The container
// text answers a call that names a request, and the booking text answers one without a request.
const std::string kContainerFull =
    "Este container já possui a quantidade máxima de 3 Remetente/Destinatário permitida pela "
    "proposta comercial. Não é possível incluir outro.";
const std::string kBookingFull =
    "Este booking já possui a quantidade máxima de 3 Remetente/Destinatário permitida pela "
    "proposta comercial. Não é possível incluir outro.";

// Request 1 holds two pairs (shipper 1 to recipient 2 at address 2, and to recipient 3);
// proposal 1 of its booking allows 3. This adds the third: recipient 2 at its Recife address.
void fillRequest1(Database& db) {
  // Document 6 holds the pair of shipper address 1 and recipient address 5 on booking 1. The
  // second insert ties it to container request 1, which brings request 1 to its limit of three
  // pairs.
  db.exec(
      "INSERT INTO DOCTO_TRANSPORTE (DOCTO_TRANSPORTE_ID, BOOKING_ID, END_REMETENTE_ID, "
      "IE_REMETENTE, END_DESTINATARIO_ID, IE_DESTINATARIO) "
      "VALUES (6, 1, 1, '110042490114', 5, '053912345')");
  db.exec(
      "INSERT INTO DOCTO_TRANSP_SOLICIT_CONTAINER (DOCTO_TRANSP_SOLICIT_CONTAINER_ID, "
      "DOCTO_TRANSPORTE_ID, SOLICIT_EMBARQUE_CONTAINER_ID) VALUES (5, 6, 1)");
}

TEST(RefdbContainerChecks, RecipientQuantity) {
  struct Case {
    const char* what;
    // When thirdPair is set, fillRequest1 runs first, so the request already holds its limit of
    // three pairs.
    bool thirdPair;  // request 1 already holds the limit of 3 pairs
    std::string arguments;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"a new pair reaching the limit", false,
       "1, 1, 1, 1, 2, 5, '110042490114', '053912345', null", ""},
      {"a new pair beyond the limit", true, "1, 1, 1, 1, 3, 3, '110042490114', '123', null",
       kContainerFull},
      {"a pair already on the request", true, "1, 1, 1, 1, 2, 2, '110042490114', '053912345', null",
       ""},
      {"the pair with blanks in its registrations", true,
       "1, 1, 1, 1, 3, 3, ' 110042490114', 'IS ENTO', null", ""},
      {"the pair without party ids", true,
       "1, 1, null, 1, null, 5, '110042490114', '053912345', null", ""},
      {"another recipient registration", true, "1, 1, 1, 1, 2, 2, '110042490114', null, null",
       kContainerFull},
      {"a party that does not own the address", true,
       "1, 1, 2, 1, 2, 2, '110042490114', '053912345', null", kContainerFull},
      {"stored invoices", true, "1, 1, 1, 1, 3, 3, '110042490114', '123', 'S'", ""},
      {"stored invoices, flag in lower case with blanks", true,
       "1, 1, 1, 1, 3, 3, '110042490114', '123', ' s '", ""},
      {"no stored invoices", true, "1, 1, 1, 1, 3, 3, '110042490114', '123', 'N'", kContainerFull},
      {"another request of the booking", true, "2, 1, 1, 1, 3, 3, '110042490114', '123', null", ""},
      {"the booking's pairs below the limit", false,
       "null, 1, 1, 1, 3, 3, '110042490114', '123', null", ""},
      {"the booking's pairs at the limit", true, "null, 1, 1, 1, 3, 3, '110042490114', '123', null",
       kBookingFull},
      {"a pair already on the booking", true,
       "null, 1, 1, 1, 2, 5, '110042490114', '053912345', null", ""},
      {"a proposal without a limit", false, "null, 14, 1, 1, 3, 3, '110042490114', '123', null",
       ""},
      {"an unknown booking", false, "null, 99, 1, 1, 3, 3, '110042490114', '123', null", ""},
      {"nothing given", false, "null, null, null, null, null, null, null, null, null", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Database db;
    if (c.thirdPair) fillRequest1(db);
    const drivers::ResultSet answer = db.query(kQuantity + c.arguments);
    // An empty refusal means the case expects acceptance.
    if (c.refusal.empty())
      expectAccepted(answer);
    else
      expectRefused(answer, c.refusal);
  }
}

// ---- SP_512_CONSISTE_NF_PA -------------------------------------------------------------------

// Arguments: request, shipper, shipper address, recipient, recipient address, shipper state
// registration, recipient state registration, invoice numbers, stored invoice ids.
const std::string kInvoices = "EXECUTE SP_512_CONSISTE_NF_PA ";

std::string inOtherContainer(const std::string& number) {
  return "A Nota Fiscal " + number + " já está cadastrada para este Embarcador em outro container.";
}

TEST(RefdbContainerChecks, InvoiceInAnotherContainer) {
  // Invoices of shipper 1: 000123, 000124, 000125 on request 1 (ids 1 to 3), 000098 on
  // request 2 (id 4), 000131 on fractional scheduling 1 (id 5).
  const std::string pair = "1, 1, 2, 2, '110042490114', '053912345', ";
  struct Case {
    const char* what;
    std::string arguments;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"a number in another container", "1, " + pair + "'000098', null",
       inOtherContainer("000098")},
      {"a number in the same container", "2, " + pair + "'000098', null", ""},
      {"the request's own numbers", "1, " + pair + "'000123,000124,000125', '1,2,3'", ""},
      {"the submission's own stored invoice", "1, " + pair + "'000098', '4'", ""},
      {"ids that only contain the invoice's id", "1, " + pair + "'000098', '14,40'",
       inOtherContainer("000098")},
      {"a list of numbers", "2, " + pair + "'000500,000125,000123', null",
       inOtherContainer("000125")},
      {"one of two found invoices is the submission's own", "2, " + pair + "'000123,000125', '1'",
       inOtherContainer("000125")},
      {"a number of a fractional scheduling", "1, " + pair + "'000131', null", ""},
      {"a number written differently", "1, " + pair + "'98', null", ""},
      {"another shipper", "1, 2, 2, 3, 3, '053912345', 'ISENTO', '000098', null", ""},
      {"the shipper known by its address", "1, null, 1, 2, 2, null, null, '000098', null",
       inOtherContainer("000098")},
      {"no request: every container is another", "null, " + pair + "'000123', null",
       inOtherContainer("000123")},
      {"no numbers", "1, " + pair + "null, null", ""},
      {"empty lists", "1, " + pair + "'', ''", ""},
      {"nothing given", "null, null, null, null, null, null, null, null, null", ""},
      // How the list is cut into numbers.
      {"blanks around the numbers", "1, " + pair + "' 000500 ,  000098 ', null",
       inOtherContainer("000098")},
      {"empty elements", "1, " + pair + "',000500,,000098,', null", inOtherContainer("000098")},
      {"a number longer than the search window before it",
       "1, " + pair + "'" + std::string(300, 'X') + ",000098', null", inOtherContainer("000098")},
      {"a number longer than the search window, last",
       "1, " + pair + "'000500," + std::string(600, 'X') + "', null", ""},
      {"a number that only ends like one found", "1, " + pair + "'X000098,Y', null", ""},
      {"letters of two bytes before", "1, " + pair + "'NºÇÃ-1,ÉÉ,000098', null",
       inOtherContainer("000098")},
      {"the last of 3,000 numbers",
       "1, " + pair + "'" +
           [] {
             // The list holds 2,999 numbers NF10000 to NF12998, followed by 000098 as its last
             // element.
             std::string list;
             for (int i = 0; i < 2999; ++i) list += "NF" + std::to_string(10000 + i) + ",";
             return list + "000098";
           }() +
           "', null",
       inOtherContainer("000098")},
  };
  // One database serves every case, because no case inserts rows.
  Database db;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A blank is appended after the arguments of every command.
    const drivers::ResultSet answer = db.query(kInvoices + c.arguments + " ");
    if (c.refusal.empty())
      expectAccepted(answer);
    else
      expectRefused(answer, c.refusal);
  }
}

}  // namespace
}  // namespace nfpa
