// The check of a whole registration with 10 to 10,000 invoice rows, on request 1 of the
// demo booking: every rule runs, the recipient quantity and the container/invoice checks
// included. Items per second count invoice rows, so the time per row at each size shows
// whether anything grows faster than the matrix (the repeated-number rule, the invoice lists,
// the procedure that looks the numbers up).
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "ado/ado.h"
#include "checkdigit/check_digit.h"
#include "platform/text.h"
#include "refdb/refdb.h"
#include "validation/registration.h"

namespace {

constexpr const char* kConnection = "Provider=SQLite;Data Source=:memory:registration_bench";

// A matrix of `rows` valid invoices with distinct numbers.
nfpa::Variant invoices(std::int32_t rows) {
  nfpa::SafeArray m({{0, 14}, {0, rows - 1}});
  for (std::int32_t r = 0; r < rows; ++r) {
    m(1, r) = nfpa::Variant("NF-" + std::to_string(100000 + r));
    m(2, r) = nfpa::Variant("1");
    m(3, r) = nfpa::Variant("Motores");
    m(4, r) = nfpa::Variant("8407");
    m(5, r) = nfpa::Variant("1200,5");
    m(6, r) = nfpa::Variant("12");
    m(7, r) = nfpa::Variant("50000");
    m(8, r) = nfpa::Variant("50000");
    m(9, r) = nfpa::Variant("10");
    m(14, r) = nfpa::Variant("1");
  }
  return nfpa::Variant(std::move(m));
}

void RegistrationCheck(benchmark::State& state) {
  nfpa::text::setDecimalSeparator(',');
  nfpa::checkdigit::registerClass();
  // The first connection builds the database and stays open, which keeps it for the run.
  static const auto holder = [] {
    auto c = std::make_shared<nfpa::Connection>(kConnection);
    c->Open();
    nfpa::refdb::build(*c, true);
    return c;
  }();
  auto connection = std::make_shared<nfpa::Connection>(kConnection);
  connection->Open();

  using nfpa::Variant;
  Variant conn(std::static_pointer_cast<nfpa::Object>(connection)), dialect("SQLSERVER"), user(7);
  const nfpa::Context ctx{.connection = conn, .dialect = dialect, .user = user};
  Variant request("1"), scheduling, serviceOrder("1"), booking("1"), voyage("1"),
      container("CSQU3054383"), containerType("1"), tare("2230"), seal1("CM1234567"),
      seal2("RF7654321"), seal3("MS0001122"), redispatch("N"), consignee, consigneeAddress;
  Variant shipper("1"), shipperAddress("1"), shipperIe("110042490114"), no("N"), none;
  Variant recipient("2"), recipientAddress("2"), recipientIe("053912345"), noToo("N");
  Variant matrix = invoices(static_cast<std::int32_t>(state.range(0)));
  nfpa::mNFPA::Registration reg{.requestId = request,
                                .schedulingId = scheduling,
                                .serviceOrderId = serviceOrder,
                                .bookingId = booking,
                                .voyageId = voyage,
                                .containerNumber = container,
                                .containerTypeId = containerType,
                                .tare = tare,
                                .seal1 = seal1,
                                .seal2 = seal2,
                                .seal3 = seal3,
                                .redispatchFlag = redispatch,
                                .consigneeId = consignee,
                                .consigneeAddressId = consigneeAddress,
                                .shipper = {.id = shipper,
                                            .addressId = shipperAddress,
                                            .stateRegistration = shipperIe,
                                            .isNew = no,
                                            .name = none,
                                            .type = none,
                                            .cpfCnpj = none,
                                            .address = none,
                                            .municipalityId = none},
                                .recipient = {.id = recipient,
                                              .addressId = recipientAddress,
                                              .stateRegistration = recipientIe,
                                              .isNew = noToo,
                                              .name = none,
                                              .type = none,
                                              .cpfCnpj = none,
                                              .address = none,
                                              .municipalityId = none},
                                .invoices = matrix};
  for (auto _ : state) {
    Variant proposalType, msg;
    if (!nfpa::mNFPA::mConsiste_NF_PA(ctx, reg, proposalType, msg))
      throw std::runtime_error("registration refused: " + nfpa::toText(msg));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  nfpa::text::setDecimalSeparator(std::nullopt);
}
BENCHMARK(RegistrationCheck)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(0.2);

}  // namespace
