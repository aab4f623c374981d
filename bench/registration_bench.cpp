// The check of a whole registration with 10 to 10,000 invoice rows, on request 1 of the
// demo booking: every rule runs, the recipient quantity and the container/invoice checks
// included. Items per second count invoice rows, so the time per row at each size shows
// whether anything grows faster than the matrix (the repeated-number rule, the invoice lists,
// the procedure that looks the numbers up).
#include <stdexcept>
#include <string>

#include "ado/ado.h"
#include "cases.h"
#include "database.h"
#include "validation/registration.h"

namespace {

// A matrix of `rows` valid invoices with distinct numbers.
nfpa::Variant invoices(std::int32_t rows) {
  // The first index is the column and the second the row: 15 columns, 0 to 14, by one row per
  // invoice, so rows = 10 gives rows 0 to 9. Columns 0 and 10 to 13 stay empty.
  nfpa::SafeArray m({{0, 14}, {0, rows - 1}});
  for (std::int32_t r = 0; r < rows; ++r) {
    // Numbers run from NF-100000 upward, ending at NF-109999 for 10,000 rows, so no two rows share
    // a number and the repeated-number rule passes at every size.
    m(1, r) = nfpa::Variant("NF-" + std::to_string(100000 + r));
    m(2, r) = nfpa::Variant("1");
    m(3, r) = nfpa::Variant("Motores");
    m(4, r) = nfpa::Variant("8407");
    m(5, r) = nfpa::Variant("1200,5");
    // This value uses a decimal comma, which is why the case holds a comma separator.
    m(6, r) = nfpa::Variant("12");
    m(7, r) = nfpa::Variant("50000");
    m(8, r) = nfpa::Variant("50000");
    m(9, r) = nfpa::Variant("10");
    m(14, r) = nfpa::Variant("1");
  }
  return nfpa::Variant(std::move(m));
}

// Measures only the check of a registration. It has no prepare, so Google Benchmark never pauses.
// The matrix is built once, in the constructor, and every call reuses it.
class RegistrationCheck final : public nfpa::bench::Case {
 public:
  explicit RegistrationCheck(std::int64_t rows)
      : rows_(rows), matrix_(invoices(static_cast<std::int32_t>(rows))) {}
  // run multiplies this by the iterations for items per second, so each size reports invoice rows
  // per second.
  std::int64_t rows() const override { return rows_; }
  void call() override {
    using nfpa::Variant;
    // The context and the registration are assembled inside the call, so their cost is measured at
    // every iteration together with the check.
    const nfpa::Context ctx{.connection = conn_, .dialect = dialect_, .user = user_};
    nfpa::mNFPA::Registration reg{.requestId = request_,
                                  .schedulingId = scheduling_,
                                  .serviceOrderId = serviceOrder_,
                                  .bookingId = booking_,
                                  .voyageId = voyage_,
                                  .containerNumber = container_,
                                  .containerTypeId = containerType_,
                                  .tare = tare_,
                                  .seal1 = seal1_,
                                  .seal2 = seal2_,
                                  .seal3 = seal3_,
                                  .redispatchFlag = redispatch_,
                                  .consigneeId = consignee_,
                                  .consigneeAddressId = consigneeAddress_,
                                  .shipper = {.id = shipper_,
                                              .addressId = shipperAddress_,
                                              .stateRegistration = shipperIe_,
                                              .isNew = no_,
                                              .name = none_,
                                              .type = none_,
                                              .cpfCnpj = none_,
                                              .address = none_,
                                              .municipalityId = none_},
                                  .recipient = {.id = recipient_,
                                                .addressId = recipientAddress_,
                                                .stateRegistration = recipientIe_,
                                                .isNew = noToo_,
                                                .name = none_,
                                                .type = none_,
                                                .cpfCnpj = none_,
                                                .address = none_,
                                                .municipalityId = none_},
                                  .invoices = matrix_};
    Variant proposalType, msg;
    // A refusal throws with the component's message, so no size ever measures a refused
    // registration.
    if (!nfpa::mNFPA::mConsiste_NF_PA(ctx, reg, proposalType, msg))
      throw std::runtime_error("registration refused: " + nfpa::toText(msg));
  }

 private:
  // Every size shares one database, built when the first case is made; each case then opens its
  // own connection to it.
  static const nfpa::bench::Database& database() {
    static const nfpa::bench::Database db("registration_bench");
    return db;
  }

  using Variant = nfpa::Variant;
  // Declared first, so the comma is in force before any other member is made and stays until all
  // of them are destroyed.
  nfpa::bench::DecimalSeparatorScope separator_{','};  // the matrix's decimals carry a comma
  std::int64_t rows_;
  std::shared_ptr<nfpa::Connection> connection_ = database().connect();
  // conn_ wraps connection_, so connection_ must stay declared before it.
  Variant conn_{std::static_pointer_cast<nfpa::Object>(connection_)}, dialect_{"SQLSERVER"},
      user_{7};
  Variant request_{"1"}, scheduling_, serviceOrder_{"1"}, booking_{"1"}, voyage_{"1"},
      container_{"CSQU3054383"}, containerType_{"1"}, tare_{"2230"}, seal1_{"CM1234567"},
      seal2_{"RF7654321"}, seal3_{"MS0001122"}, redispatch_{"N"}, consignee_, consigneeAddress_;
  // none_ stands for every field the shipper and recipient leave empty, and both are marked as not
  // new.
  Variant shipper_{"1"}, shipperAddress_{"1"}, shipperIe_{"110042490114"}, no_{"N"}, none_;
  Variant recipient_{"2"}, recipientAddress_{"2"}, recipientIe_{"053912345"}, noToo_{"N"};
  Variant matrix_;
};

// Registers RegistrationCheck/10, /100, /1000 and /10000, each at Google Benchmark's default
// minimum time with a warm-up of 0.2 seconds.
const bool registered =
    nfpa::bench::add("RegistrationCheck",
                     [](std::int64_t rows) { return std::make_unique<RegistrationCheck>(rows); },
                     {.arguments = {10, 100, 1000, 10000},
                      .unit = benchmark::kMicrosecond,
                      .minTime = 0,
                      .minWarmUpTime = 0.2});

}  // namespace
