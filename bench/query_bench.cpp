// The shipper/recipient list through the component, against the same procedure body run
// directly with a prepared SQLite statement on the same database, in the same run. The ratio
// of the two is the cost of the component's layers: literal building, command parsing,
// procedure lookup, the result set snapshot and the Variant array.
#include <sqlite3.h>

#include <stdexcept>

#include "ado/ado.h"
#include "cases.h"
#include "component/nfpa.h"
#include "database.h"

namespace {

using nfpa::Variant;
using nfpa::bench::Case;

const nfpa::bench::Database& database() {
  static const nfpa::bench::Database db("query_bench");
  return db;
}

class ComponentPairList final : public Case {
 public:
  ComponentPairList() : connection_(database().connect()) {}
  void call() override {
    Variant user(7), dialect("SQLSERVER"), request(1), scheduling, msg;
    const Variant result = component_.gConsulta_Lista_Emb_Dest_PA(user, dialect, conn_, request,
                                                                  scheduling, pairs_, msg);
    if (result.int16() != 0) throw std::runtime_error("component call failed");
    benchmark::DoNotOptimize(pairs_);
  }

 private:
  std::shared_ptr<nfpa::Connection> connection_;
  Variant conn_{std::static_pointer_cast<nfpa::Object>(connection_)};
  nfpa::NFPA component_;
  Variant pairs_;
};

class DirectPairList final : public Case {
 public:
  DirectPairList() {
    sqlite3* db = database().raw();
    sqlite3_stmt* body = nullptr;
    nfpa::bench::check(
        sqlite3_prepare_v2(
            db, "SELECT BODY FROM STORED_PROCEDURES WHERE NAME = 'SP_512_CON_EMB_DEST_PA'", -1,
            &body, nullptr),
        db, "body");
    if (sqlite3_step(body) != SQLITE_ROW) throw std::runtime_error("no SP_512_CON_EMB_DEST_PA");
    nfpa::bench::check(
        sqlite3_prepare_v3(db, reinterpret_cast<const char*>(sqlite3_column_text(body, 0)), -1,
                           SQLITE_PREPARE_PERSISTENT, &st_, nullptr),
        db, "prepare");
    sqlite3_finalize(body);
    request_ = sqlite3_bind_parameter_index(st_, ":solicit_embarque_container_id");
  }
  ~DirectPairList() override { sqlite3_finalize(st_); }
  void call() override {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    // The request is the first parameter; every other argument is null.
    sqlite3_bind_int(st_, request_, 1);
    int rows = 0;
    while (sqlite3_step(st_) == SQLITE_ROW) {
      nfpa::bench::readRow(st_);
      ++rows;
    }
    if (rows != 2) throw std::runtime_error("direct query answered " + std::to_string(rows));
  }

 private:
  sqlite3_stmt* st_ = nullptr;
  int request_ = 0;
};

// Both warm up for half a second before they are measured: whichever runs first was otherwise
// measured slower than the same code later in the run. Google Benchmark 1.7 applies a
// benchmark's own warm-up time only when it has its own minimum time as well.
const nfpa::bench::Options kOptions{
    .arguments = {}, .unit = benchmark::kMicrosecond, .minTime = 0.5, .minWarmUpTime = 0.5};
const bool registered =
    nfpa::bench::add(
        "ComponentPairList", [](std::int64_t) { return std::make_unique<ComponentPairList>(); },
        kOptions) &&
    nfpa::bench::add(
        "DirectPairList", [](std::int64_t) { return std::make_unique<DirectPairList>(); },
        kOptions);

}  // namespace
