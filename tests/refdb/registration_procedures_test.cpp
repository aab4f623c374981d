// The reference database's procedures for the container side of a registration, called
// through the engine on the demo data: the checks of a request's container and booking, the
// container and the shipment request themselves, and the ports of fractional cargo. What they
// answer, what they write, what they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refdb/procedure_calls.h"
#include "refdb/registration_calls.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using namespace test;  // the fixtures of the reference procedures' tests

// Drives the container side of a registration through the engine on the demo data: the voyage
// duplicate check, the booking and container consistency check, the container save, request insert
// and alter, and the ports of fractional cargo. The two checks and the ports query go through
// db.query, while the writes go through writeCall. Each test compares the answer's retorno and
// Msg_Ret columns and, for writes, the rows left, with refusals required to leave registrationRows
// unchanged. The constants are refusal messages shared by several tests.
const std::string kNoBooking = "Booking não cadastrado.";
const std::string kNoContainer = "Container não cadastrado.";
const std::string kOrderNotOfBooking = "A Ordem de Serviço informada não pertence a este booking.";
const std::string kRequestFrozen =
    "CTAC já emitido para esta solicitação. Não é permitido alterar a solicitação de embarque.";

// SELECT * returns the table's own column order, which the expected rows in the tests follow.
Rows requestRow(Database& db, int request) {
  return db
      .query("SELECT * FROM SOLICIT_EMBARQUE_CONTAINER WHERE SOLICIT_EMBARQUE_CONTAINER_ID = " +
             std::to_string(request))
      .rows;
}

// ---- SP_512_DUP_SOLICIT8 ---------------------------------------------------------------------

std::string onAnotherRequest(const std::string& number) {
  // The number in the message is the normalized one (trimmed, upper case), whatever spelling was
  // sent.
  return "O container " + number + " já está em outra solicitação de embarque desta viagem.";
}

// The cases expect these rules: numbers match after trimming and upper-casing on both sides, the
// given request is excluded, and a null request excludes nothing. The type is ignored, and a
// request without a voyage counts under its booking's voyage. A missing voyage or number is
// accepted.
TEST(RefdbContainerOnVoyage, AContainerTravelsOnOneRequestPerVoyage) {
  // Voyage 1 carries request 1 (container CSQU3054383) and request 2 (TGHU1234567).
  // Arguments: voyage, number, container type (text), request, additional value.
  struct Case {
    const char* what;
    // Runs on a fresh Database before the call, to move the demo data into the case's shape.
    std::string setup;  // SQL run first, if any
    std::string arguments;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"a container on another request", "", "1, 'CSQU3054383', '1', 2, null",
       onAnotherRequest("CSQU3054383")},
      {"lower case and blanks", "", "1, '  csqu3054383 ', '1', 2, null",
       onAnotherRequest("CSQU3054383")},
      {"the number stored with blanks in lower case",
       "UPDATE CONTAINER SET NUM_CONTAINER = ' csqu3054383' WHERE CONTAINER_ID = 1",
       "1, 'CSQU3054383', '1', 2, null", onAnotherRequest("CSQU3054383")},
      {"the request's own container", "", "1, 'CSQU3054383', '1', 1, null", ""},
      {"no request yet: every request is another", "", "1, 'TGHU1234567', '3', null, null",
       onAnotherRequest("TGHU1234567")},
      {"the type plays no part", "", "1, 'TGHU1234567', null, 1, null",
       onAnotherRequest("TGHU1234567")},
      {"a container on no request", "", "1, 'MSCU1234565', '1', null, null", ""},
      {"another voyage", "", "2, 'CSQU3054383', '1', null, null", ""},
      {"a request without a voyage travels on its booking's",
       "UPDATE SOLICIT_EMBARQUE_CONTAINER SET VIAGEM_NAVIO_ID = NULL",
       "1, 'CSQU3054383', '1', 2, null", onAnotherRequest("CSQU3054383")},
      {"a request of another voyage",
       "INSERT INTO NAVIO (NAVIO_ID, NOME_NAVIO) VALUES (2, 'N2'); "
       "INSERT INTO VIAGEM_NAVIO (VIAGEM_NAVIO_ID, NAVIO_ID, NUM_VIAGEM, DESC_VIAGEM_NAVIO) "
       "VALUES (2, 2, '013S', 'N2 - 013S'); "
       "UPDATE SOLICIT_EMBARQUE_CONTAINER SET VIAGEM_NAVIO_ID = 2 WHERE "
       "SOLICIT_EMBARQUE_CONTAINER_ID = 1",
       "1, 'CSQU3054383', '1', 2, null", ""},
      {"no voyage", "", "null, 'CSQU3054383', '1', 2, null", ""},
      {"no number", "", "1, null, '1', 2, null", ""},
      {"nothing given", "", "null, null, null, null, null", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Database db;
    if (!c.setup.empty()) db.exec(c.setup);
    const std::vector<Rows> before = registrationRows(db);
    // The check is a plain query, and the comparison with before confirms it writes nothing.
    const drivers::ResultSet answer = db.query("EXEC SP_512_DUP_SOLICIT8 " + c.arguments);
    EXPECT_EQ(upperNames(answer.columns),
              upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
    if (c.refusal.empty())
      expectAccepted(answer);
    else
      expectRefused(answer, c.refusal);
    EXPECT_EQ(registrationRows(db), before);
  }
}

// ---- SP_512_CONSIST_BOOK_CNTR_PA -------------------------------------------------------------

TEST(RefdbBookingContainerCheck, BookingServiceOrderRequestAndContainerAgree) {
  // Booking 1 has service order 1 and requests 1 (container 1) and 2 (container 2); booking 2
  // has neither. Arguments: request, booking, container, service order.
  struct Case {
    // The arguments are request, booking, container and service order. The cases pin the check
    // order: booking, then service order, then request existence, then whether the request belongs
    // to the booking, then container.
    std::string arguments;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"1, 1, 1, 1", ""},
      {"2, 1, 2, 1", ""},
      {"2, 1, 1, 1", ""},  // the container is not checked against the request
      {"null, 1, null, null", ""},
      {"null, 2, 1, null", ""},
      {"null, 99, 1, null", kNoBooking},
      {"1, null, 1, 1", kNoBooking},
      {"99, 99, 99, 99", kNoBooking},  // the booking first
      {"null, 2, null, 1", kOrderNotOfBooking},
      {"null, 1, null, 99", kOrderNotOfBooking},
      {"99, 1, 1, 1", kNoRequest},
      {"99, 1, 99, 99", kOrderNotOfBooking},  // the service order before the request
      {"1, 2, 1, null", "A solicitação de embarque informada não pertence a este booking."},
      {"1, 1, 99, 1", kNoContainer},
      {"null, 1, 99, null", kNoContainer},
  };
  // One Database serves every case because the check writes nothing.
  Database db;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const drivers::ResultSet answer = db.query("EXEC SP_512_CONSIST_BOOK_CNTR_PA " + c.arguments);
    if (c.refusal.empty())
      expectAccepted(answer);
    else
      expectRefused(answer, c.refusal);
  }
}

// ---- SP_512_GRA_CONTAINER4 -------------------------------------------------------------------

const std::string kSaveContainer = "EXEC SP_512_GRA_CONTAINER4 ";

// Returns the stored number, type, tare, user and both times, in the order the expected rows use.
Rows containerRow(Database& db, int container) {
  return db
      .query(
          "SELECT NUM_CONTAINER, TAB_TIPO_CONTAINER_ID, TARA, USUARIO_INTERNET_ID, DATA_INCLUSAO, "
          "DATA_ALTERACAO FROM CONTAINER WHERE CONTAINER_ID = " +
          std::to_string(container))
      .rows;
}

// The padded lower-case number is stored trimmed and upper-cased, and takes id 3 after the two
// demo containers.
TEST(RefdbContainerSave, AnUnknownNumberIsInsertedOnce) {
  Database db;
  FixedClock clock({2025, 3, 14, 10, 0, 0});
  drivers::ResultSet answer = writeCall(db, kSaveContainer + "2, ' mscu1234565 ', 3800.5, 7");
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret", "CONTAINER_ID"})));
  EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, 3}));
  EXPECT_EQ(containerRow(db, 3),
            (Rows{{"MSCU1234565", 2, 3800.5, 7, "2025-03-14 10:00:00", kNull}}));

  // Sent again as the same number: found, not inserted again.
  EXPECT_EQ(valueOf(writeCall(db, kSaveContainer + "null, 'MSCU1234565', null, 8"), "CONTAINER_ID"),
            Variant(3));
  EXPECT_EQ(test::countOf(db, "CONTAINER"), 3);

  // Type and tare are optional; 20 characters is the longest number.
  const std::string number20(20, 'N');
  // Twenty characters, the limit, is accepted and stored as id 4 with no type or tare.
  EXPECT_EQ(writeCall(db, kSaveContainer + "null, '" + number20 + "', null, 7").rows.at(0),
            (std::vector<Variant>{0, kNull, 4}));
  EXPECT_EQ(containerRow(db, 4), (Rows{{number20, kNull, kNull, 7, "2025-03-14 10:00:00", kNull}}));
}

// For a known number the answer is always id 1. With neither type nor tare given nothing changes,
// not even the user or the alteration time. A given type or tare replaces the stored one, a null
// one keeps it, and then the user and DATA_ALTERACAO are updated.
TEST(RefdbContainerSave, AKnownNumberTakesTheTypeAndTareGiven) {
  // Container 1 is CSQU3054383, type 1, tare 2230, registered by user 1.
  struct Case {
    std::string arguments;
    Rows stored;
  } cases[] = {
      {"null, 'csqu3054383 ', null, 9",
       {{"CSQU3054383", 1, 2230, 1, "2024-11-05 10:12:00", kNull}}},
      {"3, ' CSQU3054383', 2250.5, 9",
       {{"CSQU3054383", 3, 2250.5, 9, "2024-11-05 10:12:00", "2025-03-14 11:30:00"}}},
      {"null, 'CSQU3054383', 2250, 9",
       {{"CSQU3054383", 1, 2250, 9, "2024-11-05 10:12:00", "2025-03-14 11:30:00"}}},
      {"2, 'CSQU3054383', null, 9",
       {{"CSQU3054383", 2, 2230, 9, "2024-11-05 10:12:00", "2025-03-14 11:30:00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Database db;
    FixedClock clock({2025, 3, 14, 11, 30, 0});
    const Rows otherContainer = containerRow(db, 2);
    EXPECT_EQ(writeCall(db, kSaveContainer + c.arguments).rows.at(0),
              (std::vector<Variant>{0, kNull, 1}));
    EXPECT_EQ(containerRow(db, 1), c.stored);
    EXPECT_EQ(containerRow(db, 2), otherContainer);
    EXPECT_EQ(test::countOf(db, "CONTAINER"), 2);
  }
}

// The number is checked before the type: with everything null the number is refused first. An
// unknown type is refused even for a number that already exists.
TEST(RefdbContainerSave, RefusesAndWritesNothing) {
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"1, null, 2200, 7", "Informe o número do container."},
      {"1, '   ', 2200, 7", "Informe o número do container."},
      {"1, '" + std::string(21, 'N') + "', 2200, 7",
       "O número do container deve ter no máximo 20 caracteres."},
      {"99, 'MSCU1234565', 2200, 7", "Tipo de container não cadastrado."},
      {"99, 'CSQU3054383', 2200, 7", "Tipo de container não cadastrado."},
      {"null, null, null, null", "Informe o número do container."},
  };
  // One Database serves every case, which holds only because each call is refused and writes
  // nothing.
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    drivers::ResultSet answer = writeCall(db, kSaveContainer + c.arguments);
    expectRefused(answer, c.message);
    EXPECT_EQ(valueOf(answer, "CONTAINER_ID"), kNull);
    EXPECT_EQ(registrationRows(db), before);
  }
}

// ---- SP_512_INC_SEC_NF_PA --------------------------------------------------------------------

const std::string kInsertRequest = "EXEC SP_512_INC_SEC_NF_PA ";

// Seal refusals shared by insert and alter: the seals as three literals.
struct Seals {
  // Holds an argument text and the refusal expected for it. The refusal tests reuse it for their
  // whole argument prefix, not only for seals.
  std::string values;
  std::string message;
};
std::vector<Seals> longSeals() {
  // Twenty-one characters is one past the 20-character seal limit; the insert test below accepts
  // exactly 20.
  const std::string q21 = "'" + std::string(21, 'L') + "'";
  return {
      {q21 + ", null, null", "O lacre da companhia marítima deve ter no máximo 20 caracteres."},
      {"null, " + q21 + ", null", "O lacre da Receita Federal deve ter no máximo 20 caracteres."},
      {"null, null, " + q21, "O lacre do Ministério da Saúde deve ter no máximo 20 caracteres."},
  };
}

// The arguments are booking, service order, voyage, container, tare, three seals and user, as the
// refusal cases below show by position. The new request takes id 3 with STATUS_NF "S", and the
// seals are trimmed.
TEST(RefdbRequestInsert, NewRequestReadsBackThroughTheRequestHead) {
  Database db;
  FixedClock clock({2025, 3, 14, 12, 0, 0});
  const std::string seal20(20, 'S');
  drivers::ResultSet answer =
      writeCall(db, kInsertRequest + "1, 1, 1, 2, 2210.5, ' CM999 ', 'RF888', '" + seal20 + "', 7");
  EXPECT_EQ(upperNames(answer.columns),
            upperNames(
                (std::vector<std::string>{"retorno", "Msg_Ret", "SOLICIT_EMBARQUE_CONTAINER_ID"})));
  EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, 3}));
  EXPECT_EQ(requestRow(db, 3), (Rows{{3, 1, 1, 1, 2, 2210.5, "CM999", "RF888", seal20, kNull, kNull,
                                      kNull, "S", 7, "2025-03-14 12:00:00", kNull}}));
  // Reading back through SP_512_CON_SEC_PA shows the stored request joined to its booking, voyage
  // and container.
  EXPECT_EQ(db.query("EXEC SP_512_CON_SEC_PA 3").rows,
            (Rows{{1, 50123, 1, "SSZ24000123", 1, "ATLANTICO SUL - 012N", 2, "TGHU1234567", 1,
                   2210.5, "CM999", "RF888", seal20, "N"}}));
}

TEST(RefdbRequestInsert, ServiceOrderVoyageTareAndSealsMayBeMissing) {
  Database db;
  drivers::ResultSet answer =
      writeCall(db, kInsertRequest + "15, null, null, 1, null, '', ' ', null, 7");
  EXPECT_EQ(answer.rows.at(0), (std::vector<Variant>{0, kNull, 3}));
  EXPECT_EQ(
      db.query("SELECT BOOKING_ID, ORDEM_SERVICO_ID, VIAGEM_NAVIO_ID, CONTAINER_ID, TARA, "
               "NUM_LACRE_CIA_MARITIMA, NUM_LACRE_RECEITA_FEDERAL, NUM_LACRE_MIN_SAUDE, "
               "STATUS_NF FROM SOLICIT_EMBARQUE_CONTAINER WHERE SOLICIT_EMBARQUE_CONTAINER_ID = 3")
          .rows,
      (Rows{{15, kNull, kNull, 1, kNull, kNull, kNull, kNull, "S"}}));
  // A second request of the same booking and container is a request of its own.
  EXPECT_EQ(valueOf(writeCall(db, kInsertRequest + "15, null, null, 1, null, null, null, null, 7"),
                    "SOLICIT_EMBARQUE_CONTAINER_ID"),
            Variant(4));
}

TEST(RefdbRequestInsert, RefusesAndWritesNothing) {
  std::vector<Seals> cases = {
      {"99, null, 1, 2", kNoBooking},
      {"null, null, 1, 2", kNoBooking},
      {"2, 1, 1, 2", kOrderNotOfBooking},
      {"1, 99, 1, 2", kOrderNotOfBooking},
      {"1, 1, 99, 2", "Viagem não cadastrada."},
      {"1, 1, 1, 99", kNoContainer},
      {"1, 1, 1, null", kNoContainer},
  };
  // Valid tare and seals are appended, so each of these cases fails only on its leading ids.
  for (Seals& c : cases) c.values += ", 2200, 'CM1', 'RF1', 'MS1'";
  // The long-seal cases use valid ids, so only the seal decides.
  for (const Seals& s : longSeals()) cases.push_back({"1, 1, 1, 2, 2200, " + s.values, s.message});
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  for (const Seals& c : cases) {
    SCOPED_TRACE(c.values);
    drivers::ResultSet answer = writeCall(db, kInsertRequest + c.values + ", 7");
    expectRefused(answer, c.message);
    EXPECT_EQ(valueOf(answer, "SOLICIT_EMBARQUE_CONTAINER_ID"), kNull);
    EXPECT_EQ(registrationRows(db), before);
  }
}

// ---- SP_512_ALT_SEC_NF_PA --------------------------------------------------------------------

TEST(RefdbRequestAlter, ReplacesContainerTareAndSealsOfThatRequestOnly) {
  // The arguments are request, container, tare, three seals and user.
  Database db;
  FixedClock clock({2025, 3, 15, 8, 0, 0});
  const Rows request2 = requestRow(db, 2);
  drivers::ResultSet answer =
      writeCall(db, "EXEC SP_512_ALT_SEC_NF_PA 1, 2, 2240, ' CM1 ', null, '', 9");
  EXPECT_EQ(upperNames(answer.columns),
            upperNames((std::vector<std::string>{"retorno", "Msg_Ret"})));
  expectAccepted(answer);
  // Booking, service order, voyage, re-dispatch and status stay; a missing seal is emptied.
  EXPECT_EQ(requestRow(db, 1), (Rows{{1, 1, 1, 1, 2, 2240, "CM1", kNull, kNull, "S", 4, 4, "C", 9,
                                      "2024-11-05 10:12:00", "2025-03-15 08:00:00"}}));
  EXPECT_EQ(requestRow(db, 2), request2);

  // A null tare replaces the stored tare with NULL here, unlike the container save, where a null
  // tare keeps it.
  expectAccepted(writeCall(db, "EXEC SP_512_ALT_SEC_NF_PA 1, 1, null, 'A', 'B', 'C', 9"));
  EXPECT_EQ(
      db.query("SELECT CONTAINER_ID, TARA, NUM_LACRE_CIA_MARITIMA, NUM_LACRE_RECEITA_FEDERAL, "
               "NUM_LACRE_MIN_SAUDE FROM SOLICIT_EMBARQUE_CONTAINER WHERE "
               "SOLICIT_EMBARQUE_CONTAINER_ID = 1")
          .rows,
      (Rows{{1, kNull, "A", "B", "C"}}));
}

TEST(RefdbRequestAlter, RefusesAndChangesNothing) {
  std::vector<Seals> cases = {
      {"99, 1", kNoRequest},     {"null, 1", kNoRequest},  {"1, 99", kNoContainer},
      {"1, null", kNoContainer}, {"2, 2", kRequestFrozen},  // request 2 has its CTAC
  };
  // Valid tare and seals are appended to each ids pair.
  for (Seals& c : cases) c.values += ", 2200, 'CM1', 'RF1', 'MS1'";
  for (const Seals& s : longSeals()) cases.push_back({"1, 1, 2200, " + s.values, s.message});
  Database db;
  const std::vector<Rows> before = registrationRows(db);
  for (const Seals& c : cases) {
    SCOPED_TRACE(c.values);
    expectRefused(writeCall(db, "EXEC SP_512_ALT_SEC_NF_PA " + c.values + ", 7"), c.message);
    EXPECT_EQ(registrationRows(db), before);
  }
}

TEST(RefdbRequestAlter, ACtacOnAnyDocumentOfTheRequestFreezesIt) {
  Database db;
  // The CTAC sits on document 3, not on a document of request 1's own row, yet request 1 is
  // refused, so any document under the request freezes it.
  db.exec("UPDATE DOCTO_TRANSPORTE SET FLAG_CTAC_EMITIDO = 'S' WHERE DOCTO_TRANSPORTE_ID = 3");
  const std::vector<Rows> before = registrationRows(db);
  expectRefused(writeCall(db, "EXEC SP_512_ALT_SEC_NF_PA 1, 1, 2230, 'CM1', null, null, 7"),
                kRequestFrozen);
  EXPECT_EQ(registrationRows(db), before);
}

// ---- SP_512_CON_PORTOS_FRAC_PA ---------------------------------------------------------------

TEST(RefdbFractionalPorts, TheSchedulingsPortsOrThePortOfTheRecipientsMunicipality) {
  // Scheduling 1 goes from port 1 to port 2, scheduling 2 from 1 to 3. Address 2 is in
  // Manaus (port 2), address 5 in Recife (port 3), address 1 in Sao Paulo (port 1).
  struct Case {
    std::string arguments;
    // When set, scheduling 1's destination is cleared, so the port must come from the address
    // given.
    bool noDestination;  // scheduling 1 without a destination port of its own
    std::vector<Variant> answer;
  } cases[] = {
      {"1, 2", false, {0, kNull, 1, 2}},
      {"2, 2", false, {0, kNull, 1, 3}},
      {"2, null", false, {0, kNull, 1, 3}},
      {"1, 2", true, {0, kNull, 1, 2}},
      {"1, 5", true, {0, kNull, 1, 3}},
      {"1, 1", true, {0, kNull, 1, 1}},
      {"1, 99", true, {0, kNull, 1, kNull}},
      {"1, null", true, {0, kNull, 1, kNull}},
      {"99, 5", false, {1, "Agendamento não cadastrado.", kNull, kNull}},
      {"null, 5", true, {1, "Agendamento não cadastrado.", kNull, kNull}},
  };
  // A scheduling with a destination answers its own ports whatever address is given. Without one,
  // the port of the address's municipality is used, or null for an unknown or null address. An
  // unknown or null scheduling is refused with both ports null.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + (c.noDestination ? " without destination" : ""));
    Database db;
    if (c.noDestination)
      db.exec("UPDATE AGENDAMENTO_FRAC SET PORTO_DESTINO_ID = NULL WHERE AGENDAMENTO_FRAC_ID = 1");
    const drivers::ResultSet answer = db.query("EXEC SP_512_CON_PORTOS_FRAC_PA " + c.arguments);
    EXPECT_EQ(upperNames(answer.columns),
              upperNames((std::vector<std::string>{"retorno", "Msg_Ret", "porto_origem_id",
                                                   "PORTO_DESTINO_ID"})));
    EXPECT_EQ(answer.rows, (Rows{c.answer}));
  }
}

}  // namespace
}  // namespace nfpa
