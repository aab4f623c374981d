// What the tests of the registration's check share: the caller's variables of one submission
// on each base, invoice and vehicle rows, and a record of the commands every session receives.
#pragma once

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "db/matrices.h"
#include "drivers/driver.h"
#include "support/fixture.h"
#include "validation/registration.h"

namespace nfpa::registration_check {

using test::RoutineCall;

// Every command any session receives while the guard lives, the volume check's own
// connection included.
class AllCommands {
 public:
  const std::vector<std::string>& commands() const { return commands_; }

 private:
  std::vector<std::string> commands_;
  drivers::TraceScope tracing_{[this](std::string_view c) { commands_.emplace_back(c); }};
};

// The procedure (or table) a command names: the word after EXEC, EXECUTE, {call or From.
inline std::string procedureOf(const std::string& command) {
  if (command.starts_with("{call ")) return command.substr(6, command.find('(') - 6);
  std::istringstream words(command);
  std::string word, previous;
  while (words >> word) {
    if (previous == "EXEC" || previous == "EXECUTE" || previous == "From" || previous == "FROM")
      return word;
    previous = word;
  }
  return command;
}

// The procedures the commands name, leaving out the log writer's rows.
inline std::vector<std::string> proceduresOf(const std::vector<std::string>& commands) {
  std::vector<std::string> names;
  for (const std::string& c : commands)
    if (!c.starts_with("INSERT INTO LOG_MSG")) names.push_back(procedureOf(c));
  return names;
}

// One invoice row: columns 0 to 14.
struct Row {
  Variant c[15];
};

inline Row invoice(const char* number) {
  Row r;
  r.c[1] = Variant(number);
  r.c[2] = Variant("1");
  r.c[3] = Variant("Motores");
  r.c[4] = Variant("8407");
  r.c[5] = Variant("1200");
  r.c[6] = Variant("12");
  r.c[7] = Variant("50000");
  r.c[8] = Variant("50000");
  r.c[9] = Variant("10");
  r.c[14] = Variant("1");
  return r;
}

inline Variant matrixOf(const std::vector<Row>& rows, std::int32_t firstRow = 0) {
  std::vector<std::vector<Variant>> cells;
  for (const Row& row : rows) cells.emplace_back(std::begin(row.c), std::end(row.c));
  return Variant(test::matrixOf(matrix::invoice::kColumns, cells, firstRow));
}

// A vehicle matrix (column, row) of marks, counter-marks and chassis.
inline Variant vehicles(const std::vector<std::array<const char*, 3>>& rows) {
  std::vector<std::vector<Variant>> cells;
  for (const auto& [mark, counterMark, chassis] : rows)
    cells.push_back({Variant(mark), Variant(counterMark), Variant(chassis)});
  return Variant(test::matrixOf(
      matrix::vehicle::kColumns, cells, 0,
      {matrix::vehicle::kMark, matrix::vehicle::kCounterMark, matrix::vehicle::kChassis}));
}

// The caller's variables of one registration.
struct Submission {
  struct Party {
    Party(const char* id, const char* addressId, const char* stateRegistration)
        : id(id), addressId(addressId), stateRegistration(stateRegistration) {}
    Variant id, addressId, stateRegistration, isNew{"N"}, name, type, cpfCnpj, address,
        municipalityId;
  };
  Variant requestId, schedulingId, serviceOrderId, bookingId, voyageId{"1"},
      containerNumber{"CSQU3054383"}, containerTypeId{"1"}, tare{"2230"}, seal1{"CM1234567"},
      seal2{"RF7654321"}, seal3{"MS0001122"}, redispatchFlag{"N"}, consigneeId, consigneeAddressId;
  Party shipper{"1", "1", "110042490114"};
  Party recipient{"2", "2", "053912345"};
  Variant invoices = matrixOf({invoice("NF-7001"), invoice("NF-7002")});
  Variant proposalType;

  mNFPA::Registration registration() {
    const auto party = [](Party& p) {
      return mNFPA::RegistrationParty{.id = p.id,
                                      .addressId = p.addressId,
                                      .stateRegistration = p.stateRegistration,
                                      .isNew = p.isNew,
                                      .name = p.name,
                                      .type = p.type,
                                      .cpfCnpj = p.cpfCnpj,
                                      .address = p.address,
                                      .municipalityId = p.municipalityId};
    };
    return {.requestId = requestId,
            .schedulingId = schedulingId,
            .serviceOrderId = serviceOrderId,
            .bookingId = bookingId,
            .voyageId = voyageId,
            .containerNumber = containerNumber,
            .containerTypeId = containerTypeId,
            .tare = tare,
            .seal1 = seal1,
            .seal2 = seal2,
            .seal3 = seal3,
            .redispatchFlag = redispatchFlag,
            .consigneeId = consigneeId,
            .consigneeAddressId = consigneeAddressId,
            .shipper = party(shipper),
            .recipient = party(recipient),
            .invoices = invoices};
  }
  Variant& cell(std::int32_t column, std::int32_t row) { return invoices.array()(column, row); }
};

// A full-container registration on request 1 of booking 1 (proposal 1: modal 2, recipients
// listed, NCM required): every check with a command runs except the volume check.
inline Submission onRequest() {
  Submission s;
  s.requestId = Variant("1");
  s.serviceOrderId = Variant("1");
  s.bookingId = Variant("1");
  return s;
}

// A fractional-cargo registration on scheduling 1 of booking 2 (proposal 2: type 94, charged
// by volume, NCM optional): the volume check runs, the container/invoice check does not.
inline Submission onScheduling() {
  Submission s;
  s.schedulingId = Variant("1");
  s.bookingId = Variant("2");
  s.recipient.addressId = Variant("5");
  return s;
}

inline bool check(RoutineCall& call, Submission& s) {
  mNFPA::Registration registration = s.registration();
  return mNFPA::mConsiste_NF_PA(call.ctx, registration, s.proposalType, call.msg);
}

// A party to register, with data that pass its checks.
inline void newParty(Submission::Party& p, const char* name, const char* cnpj) {
  p.isNew = Variant("S");
  p.id = Variant("");
  p.addressId = Variant("");
  p.stateRegistration = Variant("0019876543");
  p.name = Variant(name);
  p.type = Variant("PJ");
  p.cpfCnpj = Variant(cnpj);
  p.address = Variant("RUA DO PORTO, 10");
  p.municipalityId = Variant("1");
}

}  // namespace nfpa::registration_check
