/*
 * Drives concurrent registrations against one SQLite file and checks what they left behind.
 * createDatabase builds the file, and makeBookings can add a booking per thread number.
 * registerConcurrently starts one thread per number, each with its own connection and component
 * calling gGrava_NF_PA, and collects timings and failures under one mutex. problems then counts
 * the rows tied to containers whose owner code starts with "L" and compares them with what the
 * given number of registrations should have written.
 */
#include "support/load.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "ado/ado.h"
#include "checkdigit/check_digit.h"
#include "component/nfpa.h"
#include "refdb/refdb.h"
#include "support/declaration.h"

namespace nfpa::load {

namespace {

using Clock = std::chrono::steady_clock;

// The answer's first column of its first row as a number; at() throws when the query returns no
// rows.
double count(Connection& c, const std::string& sql) {
  const drivers::Answer answer = c.execute(sql);
  return toNumber(answer->rows.at(0).at(0));
}

// The requests a load run made: their containers are the only ones whose owner code starts
// with "L" (containerNumber).
constexpr const char* kLoadRequests =
    "SELECT s.SOLICIT_EMBARQUE_CONTAINER_ID FROM SOLICIT_EMBARQUE_CONTAINER s JOIN CONTAINER c "
    "ON c.CONTAINER_ID = s.CONTAINER_ID WHERE c.NUM_CONTAINER LIKE 'L__U_______'";

}  // namespace

// The bounds check comes first, so letters past 'Z' and serials longer than six digits never
// occur.
std::string containerNumber(int thread, int registration) {
  if (thread < 0 || thread >= kMaxThreads || registration < 0 || registration >= kMaxPerThread)
    throw std::out_of_range("no load container for thread " + std::to_string(thread) +
                            ", registration " + std::to_string(registration));
  std::string first = "L";
  // For example, thread 27 gives 27 / 26 = 1 and 27 % 26 = 1, so the prefix is "LBBU".
  first += static_cast<char>('A' + thread / 26);
  first += static_cast<char>('A' + thread % 26);
  first += 'U';
  // Adding kMaxPerThread and dropping the leading "1" zero-pads to six digits: registration 5
  // gives "1000005", which becomes "000005". The whole number is then 11 characters, as
  // kLoadRequests's LIKE pattern expects.
  const std::string serial = std::to_string(kMaxPerThread + registration).substr(1);
  first += serial;
  return first + std::to_string(*checkdigit::isoCheckDigit(first));
}

std::string createDatabase(const std::string& path) {
  // Any old file is removed, and a missing one is not an error. The connection string returned
  // lacks Create=Yes, so later opens reuse this file.
  std::remove(path.c_str());
  const std::string cs = "Provider=SQLite;Data Source=" + path;
  Connection c(cs + ";Create=Yes");
  c.Open();
  refdb::build(c, true);
  c.Close();
  return cs;
}

void makeBookings(const std::string& connectionString, int firstThread, int threads) {
  Connection c(connectionString);
  c.Open();
  // Each insert copies booking 1's row under the new id only when no row with that id exists, so
  // reruns leave existing bookings unchanged. A database without booking 1 gets nothing.
  for (int t = firstThread; t < firstThread + threads; ++t) {
    // Thread 3, for example, gets id 100003 and booking number 'LOAD100003'.
    const int id = bookingOf(t);
    c.execute(fmt::format(
        "INSERT INTO BOOKING (BOOKING_ID, NUM_BOOKING, PROPOSTA_COMERCIAL_ID, VIAGEM_NAVIO_ID, "
        "EMBARCADOR_ID, END_EMBARCADOR_ID, PORTO_ORIGEM_ID, PORTO_DESTINO_ID, "
        "TAB_TIPO_CONTAINER_ID, QTDE_CONTAINER, STATUS_BOOKING, USUARIO_INTERNET_ID, "
        "DATA_INCLUSAO) SELECT {0}, 'LOAD{0}', PROPOSTA_COMERCIAL_ID, VIAGEM_NAVIO_ID, "
        "EMBARCADOR_ID, END_EMBARCADOR_ID, PORTO_ORIGEM_ID, PORTO_DESTINO_ID, "
        "TAB_TIPO_CONTAINER_ID, QTDE_CONTAINER, STATUS_BOOKING, USUARIO_INTERNET_ID, "
        "DATA_INCLUSAO FROM BOOKING WHERE BOOKING_ID = 1 AND NOT EXISTS (SELECT 1 FROM BOOKING "
        "WHERE BOOKING_ID = {0})",
        id));
    c.execute(fmt::format(
        "INSERT INTO BOOKING_PORTO_FINAL (BOOKING_ID, PORTO_FINAL_ID, FLAG_PORTO, "
        "USUARIO_INTERNET_ID, DATA_INCLUSAO) SELECT {0}, PORTO_FINAL_ID, FLAG_PORTO, "
        "USUARIO_INTERNET_ID, DATA_INCLUSAO FROM BOOKING_PORTO_FINAL WHERE BOOKING_ID = 1 AND NOT "
        "EXISTS (SELECT 1 FROM BOOKING_PORTO_FINAL WHERE BOOKING_ID = {0})",
        id));
    // The service order uses the booking id for its own id, its number and its booking.
    c.execute(fmt::format(
        "INSERT INTO ORDEM_SERVICO (ORDEM_SERVICO_ID, NUM_OS, BOOKING_ID, DATA_EMISSAO, "
        "USUARIO_INTERNET_ID) SELECT {0}, {0}, {0}, DATA_EMISSAO, USUARIO_INTERNET_ID FROM "
        "ORDEM_SERVICO WHERE ORDEM_SERVICO_ID = 1 AND NOT EXISTS (SELECT 1 FROM ORDEM_SERVICO "
        "WHERE ORDEM_SERVICO_ID = {0})",
        id));
  }
  c.Close();
}

void onBookingOf(std::vector<Variant>& args, int thread) {
  const MethodDescription& method = *findMethod("gGrava_NF_PA");
  const Variant id(std::to_string(bookingOf(thread)));
  // Booking and service order are both set to the same id, as text, because makeBookings gave them
  // equal ids. args must already hold one slot per parameter.
  args[*method.indexOf("INvntBooking_ID")] = id;
  args[*method.indexOf("INvntOrdem_Servico_ID")] = id;
}

Figures registerConcurrently(const std::string& connectionString, int threads, int perThread,
                             int firstThread, bool ownBookings) {
  // Done once, before any worker thread starts.
  checkdigit::registerClass();
  Figures figures;
  figures.threads = threads;
  figures.perThread = perThread;
  // The mutex guards figures and totalMs, which every worker updates.
  std::mutex mutex;
  double totalMs = 0;
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = firstThread; t < firstThread + threads; ++t) {
    // Everything else is captured by reference, which is valid only because all workers are joined
    // before the function returns.
    workers.emplace_back([&, t] {
      std::shared_ptr<Connection> connection;
      try {
        connection = std::make_shared<Connection>(connectionString);
        connection->Open();
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex);
        // A thread that cannot connect counts all its planned calls as failed, with one message
        // for the whole thread.
        figures.failedCalls += perThread;
        figures.failures.push_back("thread " + std::to_string(t) +
                                   " could not connect: " + e.what());
        return;
      }
      const Variant conn(std::static_pointer_cast<Object>(connection));
      // One component and one connection per thread; calls of different threads share neither.
      NFPA component;
      const MethodDescription& method = *findMethod("gGrava_NF_PA");
      for (int i = 0; i < perThread; ++i) {
        // Arguments are rebuilt for every call, so parameters not set here start empty.
        std::vector<Variant> args(method.parameters.size());
        args[method.indexOf(Role::Connection)] = conn;
        args[method.indexOf(Role::Dialect)] = Variant("SQLSERVER");
        args[method.indexOf(Role::User)] = Variant(7);
        // For example "T2-7-" for thread 2, call 7, which keeps invoice numbers distinct across
        // threads and calls.
        const std::string prefix = "T" + std::to_string(t) + "-" + std::to_string(i) + "-";
        for (auto& [name, value] :
             sample::declaration(containerNumber(t, i), sample::invoices(3, prefix)))
          args[*method.indexOf(name)] = std::move(value);
        if (ownBookings) onBookingOf(args, t);
        // Only the invoke is timed, not building its arguments.
        const Clock::time_point before = Clock::now();
        const Variant result = component.invoke("gGrava_NF_PA", args);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        std::lock_guard lock(mutex);
        totalMs += ms;
        figures.slowestCallMs = std::max(figures.slowestCallMs, ms);
        // Only an int16 zero counts as success; any other result records the Message argument as
        // it stands after the call.
        if (!(result == Variant(std::int16_t{0}))) {
          ++figures.failedCalls;
          figures.failures.push_back(toText(args[method.indexOf(Role::Message)]));
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  // Wall time includes starting threads and opening connections.
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // max(1, …) avoids dividing by zero when threads or perThread is 0.
  figures.meanCallMs = totalMs / std::max(1, threads * perThread);
  return figures;
}

std::vector<std::string> problems(const std::string& connectionString, int registrations) {
  Connection c(connectionString);
  c.Open();
  std::vector<std::string> found;
  // Each check records a line only when the count differs; counts are printed as whole numbers.
  const auto expect = [&](const std::string& what, const std::string& sql, double expected) {
    const double n = count(c, sql);
    if (n != expected)
      found.push_back(what + ": " + std::to_string(static_cast<long long>(n)) + ", expected " +
                      std::to_string(static_cast<long long>(expected)));
  };
  const std::string requests = std::string("(") + kLoadRequests + ")";
  // With 10 registrations, for example, this expects 10 requests and containers, 30 document links
  // and invoices, and 50 items.
  expect("requests", "SELECT COUNT(*) FROM " + requests + " r", registrations);
  expect("containers",
         "SELECT COUNT(DISTINCT s.CONTAINER_ID) FROM SOLICIT_EMBARQUE_CONTAINER s "
         "WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID IN " +
             requests,
         registrations);
  expect("document links",
         "SELECT COUNT(*) FROM DOCTO_TRANSP_SOLICIT_CONTAINER WHERE "
         "SOLICIT_EMBARQUE_CONTAINER_ID IN " +
             requests,
         3.0 * registrations);
  const std::string documents =
      "(SELECT DOCTO_TRANSPORTE_ID FROM DOCTO_TRANSP_SOLICIT_CONTAINER WHERE "
      "SOLICIT_EMBARQUE_CONTAINER_ID IN " +
      requests + ")";
  expect("invoices", "SELECT COUNT(*) FROM NOTA_FISCAL WHERE DOCTO_TRANSPORTE_ID IN " + documents,
         3.0 * registrations);
  expect("distinct invoice numbers",
         "SELECT COUNT(DISTINCT NUM_NOTA_FISCAL) FROM NOTA_FISCAL WHERE DOCTO_TRANSPORTE_ID IN " +
             documents,
         3.0 * registrations);
  // Two goods items on the first invoice, a vehicle and an NCM item on the second, an NCM item
  // on the third.
  expect("items",
         "SELECT COUNT(*) FROM ITEM_NOTA_FISCAL i JOIN NOTA_FISCAL nf ON nf.NOTA_FISCAL_ID = "
         "i.NOTA_FISCAL_ID WHERE nf.DOCTO_TRANSPORTE_ID IN " +
             documents,
         5.0 * registrations);
  expect("documents without their totals",
         "SELECT COUNT(*) FROM DOCTO_TRANSPORTE WHERE PESO_TOTAL IS NULL AND DOCTO_TRANSPORTE_ID "
         "IN " +
             documents,
         0);
  // Each load request must end with STATUS_NF 'C'.
  expect("requests without status",
         "SELECT COUNT(*) FROM SOLICIT_EMBARQUE_CONTAINER WHERE STATUS_NF <> 'C' AND "
         "SOLICIT_EMBARQUE_CONTAINER_ID IN " +
             requests,
         0);
  // This counts the whole table, not only rows from the load run.
  expect("refusals left behind", "SELECT COUNT(*) FROM RECUSA_PROCEDURE", 0);
  return found;
}

}  // namespace nfpa::load
