// Eight front ends registering at once on one database file (or one server database), each on
// its own connection. The long run (8 x 1,000) is the nfpa_load target.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ado/ado.h"
#include "checkdigit/check_digit.h"
#include "component/nfpa.h"
#include "support/declaration.h"
#include "support/fixture.h"
#include "support/load.h"
#include "support/server.h"

namespace nfpa {
namespace {

// The reference database with its demo data that the threads share: a database of the test's
// own on the test server, otherwise a file (removed afterwards).
class SharedDatabase {
 public:
  explicit SharedDatabase(const std::string& name)
      : file_(std::filesystem::temp_directory_path() /
              (name + "_" + std::to_string(::getpid()) + ".db")) {
    if (test::server::configured()) server_.emplace();
    connectionString_ =
        server_ ? server_->connectionString() : load::createDatabase(file_.string());
  }
  ~SharedDatabase() {
    if (!server_) std::filesystem::remove(file_);
  }
  const std::string& connectionString() const { return connectionString_; }

 private:
  std::filesystem::path file_;
  std::optional<test::Database> server_;
  std::string connectionString_;
};

TEST(ConcurrentRegistration, EightConnectionsOneFileNothingLostOrLocked) {
  test::DecimalSeparator comma(',');  // the sample's decimals carry a comma
  const SharedDatabase db("nfpa_concurrency");
  const std::string& cs = db.connectionString();
  const load::Figures figures = load::registerConcurrently(cs, 8, 5);
  EXPECT_TRUE(figures.failures.empty())
      << figures.failures.size()
      << " failed, first: " << (figures.failures.empty() ? "" : figures.failures[0]);
  EXPECT_EQ(load::problems(cs, 40), std::vector<std::string>{});
}

// Procedures look up the id of the row they have just written by the values written. Several
// connections writing the same values at once must still each get the row they wrote: the
// engine serialises writing bodies (the embedded engine's write lock, the server's advisory
// lock), so no call finds another's row.
TEST(ConcurrentRegistration, SameValuesAtOnceEachCallFindsItsOwnRow) {
  const SharedDatabase db("nfpa_same_values");
  const std::string& cs = db.connectionString();
  constexpr int kThreads = 4, kCalls = 40;
  std::vector<std::vector<int>> ids(kThreads);
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      try {
        Connection c(cs);
        c.Open();
        for (int i = 0; i < kCalls; ++i) {
          drivers::Answer a = c.execute(
              "EXEC SP_512_INC_NF_DEST_PA 2, 1, 1, 'S', 4, 4, '053912345', '110042490114', 7, "
              "null, null");
          ids[t].push_back(toInt32(test::valueOf(*a, "Docto_Transporte_ID")));
        }
      } catch (const std::exception& e) {
        errors[t] = e.what();
      }
    });
  for (std::thread& t : threads) t.join();
  std::set<int> distinct;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(errors[t], "");
    distinct.insert(ids[t].begin(), ids[t].end());
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kCalls));
  Connection check(cs);
  check.Open();
  drivers::Answer rows = check.execute(
      "SELECT COUNT(*) AS n FROM DOCTO_TRANSPORTE WHERE USUARIO_INTERNET_ID = 7 AND "
      "IE_DESTINATARIO = '053912345'");
  EXPECT_GE(toInt32(test::valueOf(*rows, "n")), kThreads * kCalls);
  check.Close();
}

// The arguments of a registration of three invoices numbered `prefix`1.. in `container`, on
// `connection`.
std::vector<Variant> registration(const Variant& connection, const std::string& container,
                                  const std::string& prefix) {
  return sample::registrationArguments(connection, 3, container, prefix);
}

Variant openConnection(const std::string& cs) {
  auto c = std::make_shared<Connection>(cs);
  c->Open();
  return Variant(std::static_pointer_cast<Object>(c));
}

// What each of `threads` registrations sent at once answered: its result and its message.
// argsOf(t) gives thread t's arguments, made on its thread.
struct Answers {
  std::vector<Variant> results;
  std::vector<std::string> messages;
};
Answers registerAtOnce(int threads, const std::function<std::vector<Variant>(int)>& argsOf) {
  Answers answers{std::vector<Variant>(threads), std::vector<std::string>(threads)};
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      std::vector<Variant> args = argsOf(t);
      NFPA component;
      answers.results[t] = component.invoke("gGrava_NF_PA", args);
      answers.messages[t] = toText(args[findMethod("gGrava_NF_PA")->indexOf(Role::Message)]);
    });
  for (std::thread& t : running) t.join();
  return answers;
}

// A registration's shipper made a new one, of CNPJ `cnpj`.
void asNewShipper(std::vector<Variant>& args, const std::string& cnpj) {
  const MethodDescription& method = *findMethod("gGrava_NF_PA");
  for (const auto& [name, value] : {std::pair<const char*, std::string>{"INvntFlag_Novo_Emb", "S"},
                                    {"INvntEmbarcador_ID", ""},
                                    {"INvntEND_EMBARCADOR_ID", ""},
                                    {"INvntNome_Emb", "NAVEGANTES COMERCIO LTDA"},
                                    {"INvntFlag_PJ_PF_Emb", "PJ"},
                                    {"INvntCPF_CNPJ_Emb", cnpj},
                                    {"INvntIE_Emb", "0019876543"},
                                    {"INvntEnd_Emb", "RUA DO PORTO, 10"},
                                    {"INvntMunic_Emb_ID", "1"}})
    args[*method.indexOf(name)] = Variant(value);
}

// The rows of every table, by table.
std::string rowCounts(const std::string& cs) {
  Connection c(cs);
  c.Open();
  const bool server = c.session().dbmsName() != "SQLite";
  const drivers::Answer tables = c.execute(
      server ? "SELECT UPPER(table_name) FROM information_schema.tables WHERE table_schema = "
               "'public' AND table_type = 'BASE TABLE' ORDER BY 1"
             : "SELECT UPPER(name) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
               "'sqlite%' ORDER BY 1");
  std::string out;
  for (const auto& row : tables->rows) {
    const std::string table = toText(row[0]);
    out += table + "=" + toText(c.execute("SELECT COUNT(*) FROM " + table)->rows[0][0]) + "\n";
  }
  return out;
}

std::map<std::string, long> parsed(const std::string& counts) {
  std::map<std::string, long> out;
  std::istringstream lines(counts);
  for (std::string line; std::getline(lines, line);)
    out[line.substr(0, line.find('='))] = std::stol(line.substr(line.find('=') + 1));
  return out;
}

// A front end killed in the middle of a registration (kill -9 at one command or another of
// the call, on a database file or a server) leaves nothing of it, and the same call sent again
// stores the declaration once and whole.
TEST(ConcurrentRegistration, KilledMidCallLeavesNothingAndTheSameCallThenStoresItOnce) {
  test::DecimalSeparator comma(',');
  checkdigit::registerClass();
  const SharedDatabase db("nfpa_killed");
  const std::string& cs = db.connectionString();
  NFPA component;

  // A registration undisturbed: how many commands it sends, and what it adds to every table.
  const auto start = parsed(rowCounts(cs));
  long commands = 0;
  {
    drivers::TraceScope counting([&](std::string_view) { ++commands; });
    std::vector<Variant> clean =
        registration(openConnection(cs), sample::containerNumber(500), "K-");
    ASSERT_EQ(component.invoke("gGrava_NF_PA", clean), Variant(std::int16_t{0}));
  }
  std::map<std::string, long> added = parsed(rowCounts(cs));
  for (auto& [table, n] : added) n -= start.at(table);
  ASSERT_GT(commands, 10);

  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    const long killAt = 1 + (commands - 2) * round / (kRounds - 1);  // first to last but one
    SCOPED_TRACE("killed at command " + std::to_string(killAt) + " of " + std::to_string(commands));
    const std::string container = sample::containerNumber(501 + round);
    const std::string prefix = "K" + std::to_string(round) + "-";
    const std::string before = rowCounts(cs);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      long seen = 0;
      drivers::TraceScope killing([&](std::string_view) {
        if (++seen == killAt) ::kill(::getpid(), SIGKILL);
      });
      std::vector<Variant> args = registration(openConnection(cs), container, prefix);
      NFPA inChild;
      inChild.invoke("gGrava_NF_PA", args);
      ::_exit(3);  // not reached: the call is killed first
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(rowCounts(cs), before);

    std::vector<Variant> again = registration(openConnection(cs), container, prefix);
    ASSERT_EQ(component.invoke("gGrava_NF_PA", again), Variant(std::int16_t{0}))
        << toText(again[findMethod("gGrava_NF_PA")->indexOf(Role::Message)]);
    std::map<std::string, long> expected = parsed(before);
    for (const auto& [table, n] : added) expected[table] += n;
    EXPECT_EQ(parsed(rowCounts(cs)), expected);
  }
}

// The same container registered by several front ends at once, threads of one process or
// processes of their own: one request is made, every other call is refused.
TEST(ConcurrentRegistration, SameContainerAtOnceMakesOneRequest) {
  test::DecimalSeparator comma(',');
  checkdigit::registerClass();
  const SharedDatabase db("nfpa_same_container");
  const std::string& cs = db.connectionString();
  const auto requestsOf = [&](const std::string& container) {
    Connection c(cs);
    c.Open();
    return toInt32(c.execute("SELECT COUNT(*) FROM SOLICIT_EMBARQUE_CONTAINER s JOIN CONTAINER c "
                             "ON c.CONTAINER_ID = s.CONTAINER_ID WHERE c.NUM_CONTAINER = '" +
                             container + "'")
                       ->rows[0][0]);
  };

  // Eight threads.
  const std::string threadsContainer = sample::containerNumber(600);
  constexpr int kThreads = 8;
  const auto [results, messages] = registerAtOnce(
      kThreads, [&](int) { return registration(openConnection(cs), threadsContainer, "S8-"); });
  int stored = 0;
  for (int t = 0; t < kThreads; ++t) {
    if (results[t] == Variant(std::int16_t{0})) {
      ++stored;
    } else {
      EXPECT_EQ(messages[t], "O container " + threadsContainer +
                                 " já está em outra solicitação de embarque desta viagem.");
    }
  }
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(requestsOf(threadsContainer), 1);

  // Two processes, released at once.
  const std::string processesContainer = sample::containerNumber(601);
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      std::vector<Variant> args = registration(openConnection(cs), processesContainer, "S2-");
      char byte;
      if (::read(go[0], &byte, 1) != 0) ::_exit(4);  // the parent closes: both go
      NFPA component;
      const Variant result = component.invoke("gGrava_NF_PA", args);
      ::_exit(result == Variant(std::int16_t{0}) ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(go[0]);
  ::close(go[1]);
  int zeros = 0;
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 4);
    zeros += WEXITSTATUS(status) == 0 ? 1 : 0;
  }
  EXPECT_EQ(zeros, 1);
  EXPECT_EQ(requestsOf(processesContainer), 1);
}

// A new shipper is registered by the registration that names it, and looked up by the values
// written; a booking takes a bounded number of shipper/recipient pairs (demo booking 1: three,
// two of them on record). Eight front ends registering a new shipper at once: the same one in
// one container, the same one each in a container of its own, or each a shipper of its own
// (each a new pair, of which the booking takes one more). One call stores its declaration, with
// one request and one party; every other call is refused (the container taken, the shipper
// already on record, the booking full) and leaves nothing behind.
TEST(ConcurrentRegistration, NewShippersAtOnceMakeOnePartyAndKeepTheBookingsLimit) {
  test::DecimalSeparator comma(',');
  checkdigit::registerClass();
  const std::string taken = " já está em outra solicitação de embarque desta viagem.";
  const std::string onRecord =
      "Embarcador/Destinatário já cadastrado com este CPF/CNPJ e esta Inscrição Estadual.";
  const std::string full =
      "Este booking já possui a quantidade máxima de 3 Remetente/Destinatário permitida pela "
      "proposta comercial. Não é possível incluir outro.";
  constexpr int kThreads = 8;
  using Shippers = std::array<const char*, kThreads>;
  const Shippers same{"11444777000161", "11444777000161", "11444777000161", "11444777000161",
                      "11444777000161", "11444777000161", "11444777000161", "11444777000161"};
  const Shippers distinct{"52110300000127", "52110307000149", "52110314000140", "52110321000142",
                          "52110328000164", "52110335000166", "52110342000168", "52110349000180"};
  struct Case {
    const char* what;
    bool oneContainer;
    const Shippers& cnpjs;
  };
  int round = 0;
  for (const Case& c : {Case{"one container", true, same}, Case{"a container each", false, same},
                        Case{"a shipper each", false, distinct}}) {
    SCOPED_TRACE(c.what);
    // A database of its own: booking 1 takes one more shipper/recipient pair.
    const SharedDatabase db("nfpa_same_shipper");
    const std::string& cs = db.connectionString();
    const auto countOf = [&](const std::string& sql) {
      Connection connection(cs);
      connection.Open();
      return toInt32(connection.execute(sql)->rows[0][0]);
    };
    const int partiesBefore = countOf("SELECT COUNT(*) FROM PESSOA");
    const int addressesBefore = countOf("SELECT COUNT(*) FROM ENDERECO_PESSOA");
    const int requestsBefore = countOf("SELECT COUNT(*) FROM SOLICIT_EMBARQUE_CONTAINER");
    std::vector<std::string> containers(kThreads);
    for (int t = 0; t < kThreads; ++t)
      containers[t] = sample::containerNumber(610 + 10 * round + (c.oneContainer ? 0 : t));
    ++round;
    const auto [results, messages] = registerAtOnce(kThreads, [&](int t) {
      std::vector<Variant> args = registration(openConnection(cs), containers[t],
                                               "N" + std::to_string(round) + std::to_string(t));
      asNewShipper(args, c.cnpjs[t]);
      return args;
    });
    int stored = 0;
    for (int t = 0; t < kThreads; ++t) {
      if (results[t] == Variant(std::int16_t{0})) {
        ++stored;
      } else {
        EXPECT_EQ(results[t], Variant(std::int16_t{10}));
        EXPECT_TRUE(messages[t] == "O container " + containers[t] + taken ||
                    messages[t] == onRecord || messages[t] == full)
            << messages[t];
      }
    }
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM SOLICIT_EMBARQUE_CONTAINER"), requestsBefore + 1);
    std::string named;
    for (const char* cnpj : c.cnpjs) named += std::string(named.empty() ? "'" : ", '") + cnpj + "'";
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM PESSOA WHERE PJ_CGC IN (" + named + ")"), 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM PESSOA"), partiesBefore + 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM ENDERECO_PESSOA"), addressesBefore + 1);
  }
}

// Front ends declaring for bookings of their own: a server lets registrations whose bookings,
// containers, invoice numbers and new parties all differ run side by side (their write keys,
// workflow/write_keys.h), so what two of them share must still end in one declaration. Eight at
// once, each on its own booking, sharing one thing each time: one call stores its declaration,
// every other is refused for what it shares and leaves nothing behind. Sharing nothing, all
// eight are stored.
TEST(ConcurrentRegistration, OnBookingsOfTheirOwnWhatTheyShareStillEndsInOneDeclaration) {
  test::DecimalSeparator comma(',');
  checkdigit::registerClass();
  constexpr int kThreads = 8;
  enum class Shared { Nothing, Container, InvoiceNumber, NewShipper };
  struct Case {
    const char* what;
    Shared shared;
  };
  int round = 0;
  std::map<std::string, long> perDeclaration;
  for (const Case& c : {Case{"nothing", Shared::Nothing}, Case{"a container", Shared::Container},
                        Case{"an invoice number", Shared::InvoiceNumber},
                        Case{"a new shipper", Shared::NewShipper}}) {
    SCOPED_TRACE(c.what);
    const SharedDatabase db("nfpa_own_bookings");
    const std::string& cs = db.connectionString();
    load::makeBookings(cs, 0, kThreads);
    const auto countOf = [&](const std::string& sql) {
      Connection connection(cs);
      connection.Open();
      return toInt32(connection.execute(sql)->rows[0][0]);
    };
    ++round;
    std::vector<std::string> containers(kThreads), prefixes(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      containers[t] =
          sample::containerNumber(700 + 10 * round + (c.shared == Shared::Container ? 0 : t));
      prefixes[t] = "B" + std::to_string(round) + "T" + std::to_string(t);
    }
    // An invoice number is looked for among the shipper's other containers when a request
    // already stored is sent again: each thread's request is stored first, one after the other,
    // and the eight then add an invoice of one number at once.
    std::vector<Variant> requests(kThreads, Variant(""));
    if (c.shared == Shared::InvoiceNumber)
      for (int t = 0; t < kThreads; ++t) {
        const MethodDescription& method = *findMethod("gGrava_NF_PA");
        std::vector<Variant> args = registration(openConnection(cs), containers[t], prefixes[t]);
        load::onBookingOf(args, t);
        NFPA component;
        ASSERT_EQ(component.invoke("gGrava_NF_PA", args), Variant(std::int16_t{0}))
            << toText(args[method.indexOf(Role::Message)]);
        requests[t] = args[*method.indexOf("IOvntSolicit_Embarque_Container_ID")];
        prefixes[t] = "B" + std::to_string(round) + "X";
      }
    const std::string before = rowCounts(cs);
    const auto [results, messages] = registerAtOnce(kThreads, [&](int t) {
      std::vector<Variant> args =
          c.shared == Shared::InvoiceNumber
              ? sample::registrationArguments(openConnection(cs), 1, containers[t], prefixes[t])
              : registration(openConnection(cs), containers[t], prefixes[t]);
      args[*findMethod("gGrava_NF_PA")->indexOf("IOvntSolicit_Embarque_Container_ID")] =
          requests[t];
      load::onBookingOf(args, t);
      if (c.shared == Shared::NewShipper) asNewShipper(args, "11444777000161");
      return args;
    });
    const std::string refusal =
        c.shared == Shared::Container
            ? "O container " + containers[0] +
                  " já está em outra solicitação de embarque desta viagem."
        : c.shared == Shared::InvoiceNumber
            ? "A Nota Fiscal " + prefixes[0] +
                  "1 já está cadastrada para este Embarcador em outro container."
            : "Embarcador/Destinatário já cadastrado com este CPF/CNPJ e esta Inscrição Estadual.";
    int stored = 0;
    for (int t = 0; t < kThreads; ++t) {
      if (results[t] == Variant(std::int16_t{0}))
        ++stored;
      else
        EXPECT_EQ(messages[t], refusal) << "thread " << t;
    }
    std::map<std::string, long> after = parsed(rowCounts(cs));
    after.erase("LOG_MSG");  // a refusal may be logged
    std::map<std::string, long> counts = parsed(before);
    counts.erase("LOG_MSG");
    if (c.shared == Shared::Nothing) {
      // Eight declarations whole: what one adds to each table, for the other cases.
      ASSERT_EQ(stored, kThreads);
      for (auto& [table, n] : after) {
        ASSERT_EQ((n - counts[table]) % kThreads, 0) << table;
        perDeclaration[table] = (n - counts[table]) / kThreads;
      }
      EXPECT_EQ(perDeclaration["SOLICIT_EMBARQUE_CONTAINER"], 1);
      EXPECT_EQ(perDeclaration["NOTA_FISCAL"], 3);
      continue;
    }
    EXPECT_EQ(stored, 1);
    if (c.shared == Shared::InvoiceNumber) {
      // One invoice more, with its transport document and link, and the one NCM item of a
      // first row.
      counts["DOCTO_TRANSPORTE"] += 1;
      counts["DOCTO_TRANSP_SOLICIT_CONTAINER"] += 1;
      counts["NOTA_FISCAL"] += 1;
      counts["ITEM_NOTA_FISCAL"] += 2;
      EXPECT_EQ(after, counts);
      continue;
    }
    for (auto& [table, n] : counts) n += perDeclaration[table];
    if (c.shared == Shared::NewShipper) {
      counts["PESSOA"] += 1;
      counts["ENDERECO_PESSOA"] += 1;
    }
    EXPECT_EQ(after, counts);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM PESSOA WHERE PJ_CGC = '11444777000161'"),
              c.shared == Shared::NewShipper ? 1 : 0);
  }
}

// The containers of a load run: one per thread and registration, all distinct over the whole
// range (no thread reuses another's, however many), each with a valid check digit; none of
// them is a sample's (MSCU) or the demo's. Beyond the range there is none.
TEST(LoadContainers, OnePerThreadAndRegistrationWithAValidCheckDigit) {
  std::set<std::string> seen;
  std::size_t made = 0;
  for (int t = 0; t < load::kMaxThreads; ++t) {
    for (int i : {0, 1, 9, 10, 99999, 100000, load::kMaxPerThread - 1}) {
      const std::string number = load::containerNumber(t, i);
      ++made;
      seen.insert(number);
      ASSERT_EQ(number.size(), 11u) << number;
      EXPECT_EQ(number[0], 'L') << number;
      EXPECT_EQ(number[3], 'U') << number;
      EXPECT_EQ(checkdigit::isoCheckDigit(number.substr(0, 10)), number[10] - '0') << number;
    }
  }
  EXPECT_EQ(seen.size(), made);
  // L, A, A, U count 23, 10, 10, 32: 23 + 2 * 10 + 4 * 10 + 8 * 32 = 339, 339 mod 11 = 9.
  EXPECT_EQ(load::containerNumber(0, 0), "LAAU0000009");
  EXPECT_EQ(load::containerNumber(675, 999999).substr(0, 10), "LZZU999999");
  for (auto [t, i] : {std::pair{-1, 0}, std::pair{load::kMaxThreads, 0}, std::pair{0, -1},
                      std::pair{0, load::kMaxPerThread}})
    EXPECT_THROW(load::containerNumber(t, i), std::out_of_range) << t << ", " << i;
}

}  // namespace
}  // namespace nfpa
