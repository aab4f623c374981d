// Connection strings: key=value pairs, keys without regard to case, blanks around keys and
// values, braced and quoted values, passwords masked wherever the string or a message about it
// is shown, and the choice of the driver by Provider.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "drivers/driver.h"
#include "drivers/sqlite/sqlite_driver.h"
#include "platform/errors.h"
#include "support/fixture.h"

namespace nfpa::drivers {
namespace {

using nfpa::test::errorOf;

TEST(ConnectionString, PairsKeysWithoutRegardToCaseAndBlanksAround) {
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"Provider=SQLite;Data Source=:memory:", "provider", "SQLite"},
      {"Provider=SQLite;Data Source=:memory:", "DATA SOURCE", ":memory:"},
      {"  Provider = SQLite ; Data Source =  my file.db  ;", "Data Source", "my file.db"},
      {"provider=sqlite", "PROVIDER", "sqlite"},
      {"Provider=SQLite;", "Data Source", std::nullopt},
      {"Provider=SQLite;Create=", "Create", ""},
      {"Password=a=b;User ID=x", "password", "a=b"},  // the first "=" splits
      {"garbage;Provider=ODBC;;", "Provider", "ODBC"},
      {"=orphan;Provider=ODBC", "", std::nullopt},
      {"Provider=A;Provider=B", "Provider", "B"},  // the last one counts
      {"", "Provider", std::nullopt},
      {"DataSource=x", "Data Source", std::nullopt},  // inner blanks are part of the key
      // A value in braces or quotes holds ';' and blanks, and is read without them.
      {"Driver = {PostgreSQL ANSI} ;UID=u", "Driver", "PostgreSQL ANSI"},
      {"Data Source={my;file}}.db};Provider=SQLite", "Data Source", "my;file}.db"},
      {"Data Source={my;file}}.db};Provider=SQLite", "Provider", "SQLite"},
      {"Data Source={ a b };", "Data Source", " a b "},
      {"Data Source=\"my;file.db\";Provider=SQLite", "Data Source", "my;file.db"},
      {"Data Source='it''s;x.db' ;Provider=SQLite", "Data Source", "it's;x.db"},
      {"Data Source='it\\'s.db'", "Data Source", "it's.db"},
      {"PWD={x;Provider=Nope};Provider=SQLite", "Provider", "SQLite"},
      {"PWD=\"x;Provider=Nope\";Provider=SQLite", "Provider", "SQLite"},
      {"Data Source={x;Provider=SQLite", "Provider", std::nullopt},  // no '}': all is the value
  };
  for (const Case& c : cases) {
    ConnectionString cs = ConnectionString::parse(c.text);
    EXPECT_EQ(cs.get(c.key), c.value) << c.text << " [" << c.key << "]";
    EXPECT_EQ(cs.text(), c.text);
  }
}

// A database file's path, whatever it holds, reads back from the engine's connection string
// as it is; a path the string can hold as it stands is written so.
TEST(ConnectionString, AFilesPathReadsBackFromItsConnectionString) {
  const struct {
    std::string path;
    bool asItStands;
  } cases[] = {
      {"/var/lib/nfpa/terminal.db", true},
      {"my file.db", true},
      {":memory:demo", true},
      {"C:\\data\\terminal.db", true},
      {"a=b.db", true},
      {"", true},
      {"a;b.db", false},
      {"/tmp/it's;here.db", false},
      {"say \"hi\";.db", false},
      {"'quoted'.db", false},
      {"\"quoted\".db", false},
      {"{braced}.db", false},
      {" blanks around ", false},
      {"x;\\\";y\\", false},
      {"Provider=ODBC;PWD=x", false},
  };
  for (const auto& c : cases) {
    const std::string text = sqliteConnectionString(c.path);
    const ConnectionString cs = ConnectionString::parse(text);
    EXPECT_EQ(cs.get("Data Source"), c.path) << text;
    EXPECT_EQ(cs.get("Provider"), "SQLite") << text;
    EXPECT_EQ(text == "Provider=SQLite;Data Source=" + c.path, c.asItStands) << text;
    // Followed by another pair, as nfpa init writes it.
    EXPECT_EQ(ConnectionString::parse(text + ";Create=Yes").get("Data Source"), c.path) << text;
    EXPECT_EQ(ConnectionString::parse(text + ";Create=Yes").get("Create"), "Yes") << text;
  }
  EXPECT_EQ(connectionStringValue("it's \"a;b\""), "\"it's \"\"a;b\"\"\"");
}

TEST(ConnectionString, PasswordsAreRedactedAndBracedValuesKept) {
  EXPECT_EQ(redactedConnectionString(
                "Provider=ODBC;Driver={PostgreSQL ANSI};UID=nfpa;PWD={a;b}}c};Password=x;Port=1"),
            "Provider=ODBC;Driver={PostgreSQL ANSI};UID=nfpa;PWD=***;Password=***;Port=1");
  EXPECT_EQ(redactedConnectionString("Provider=SQLite;Data Source=x.db;"),
            "Provider=SQLite;Data Source=x.db;");
  EXPECT_EQ(splitConnectionPairs("A=1;B={x;y};;C= 2 ;D=\"x;y\";E='x;y'"),
            (std::vector<std::string_view>{"A=1", "B={x;y}", "", "C= 2 ", "D=\"x;y\"", "E='x;y'"}));

  // Every form a password takes in a connection string, as a key of its own, as a setting
  // inside another key's value, or in a URI; the words around it, and settings that only look
  // alike, stay. `secret` is what neither the string shown nor a message that quotes the string
  // or its values as read may hold.
  struct Case {
    const char* given;
    const char* shown;
    const char* secret = nullptr;
  } cases[] = {
      {"PWD={a;b}", "PWD=***", "a;b"},
      {"Password=secret", "Password=***", "secret"},
      {"pwd = secret ;UID=u", "pwd =***;UID=u", "secret"},
      {"PaSsWoRd=secret;pWd=secret;", "PaSsWoRd=***;pWd=***;", "secret"},
      {"PWD={a;b}}secret}", "PWD=***", "secret"},
      {"Driver={x};pqopt={password=secret}", "Driver={x};pqopt={password=***}", "secret"},
      {"pqopt={host=x password=secret}", "pqopt={host=x password=***}", "secret"},
      {"pqopt={host=x PASSWORD = secret port=5432}", "pqopt={host=x PASSWORD = *** port=5432}",
       "secret"},
      {"pqopt={password='se cret\\' secret' port=1}", "pqopt={password=*** port=1}", "cret"},
      {"pqopt={pwd=secret sslmode=require}", "pqopt={pwd=*** sslmode=require}", "secret"},
      {"pqopt={sslpassword=secret}", "pqopt={sslpassword=***}", "secret"},
      {"SSLPassword=secret", "SSLPassword=***", "secret"},
      {"pqopt=password=secret", "pqopt=password=***", "secret"},
      {"Extra={a=1;Pwd=secret}", "Extra={a=1;Pwd=***}", "secret"},
      {"Driver={x;PWD=secret", "Driver={x;PWD=***", "secret"},
      {"password=secret", "password=***", "secret"},
      {"PWD=", "PWD=***"},
      {"passwordsecret", "passwordsecret"},  // no setting: nothing to hide, nothing hidden
      {"pqopt={passfile=/home/p user=secretary}", "pqopt={passfile=/home/p user=secretary}"},
      {"Data Source=/tmp/pwdfile.db;PasswordPolicy=strict",
       "Data Source=/tmp/pwdfile.db;PasswordPolicy=strict"},
      // Quoted, as libpq's users write them: whole, ';' and all, whichever quote, escaped
      // quotes inside, or no closing quote.
      {"PWD=\"a;S3CRET\"", "PWD=***", "S3CRET"},
      {"PWD='a;S3CRET'", "PWD=***", "S3CRET"},
      {"UID=u;Password = \"x;S3CRET\" ;Port=1", "UID=u;Password =***;Port=1", "S3CRET"},
      {"PWD='it''s;S3CRET';UID=u", "PWD=***;UID=u", "S3CRET"},
      {"PWD='it\\'s;S3CRET';UID=u", "PWD=***;UID=u", "S3CRET"},
      {"PWD=\"a\"\";S3CRET\";UID=u", "PWD=***;UID=u", "S3CRET"},
      {"PWD=\"a;S3CRET", "PWD=***", "S3CRET"},
      {"Data Source=\"a;b.db\";PWD='x'", "Data Source=\"a;b.db\";PWD=***"},
      // Braced: ';' and "}}" inside, and whatever follows the closing brace.
      {"PWD={a;b}}S3CRET};UID=u", "PWD=***;UID=u", "S3CRET"},
      {"PWD={a}S3CRET;UID=u", "PWD=***;UID=u", "S3CRET"},
      // A URI's password, in any value, a setting's inside another value included.
      {"Database=postgresql://user:S3CRET@host/db", "Database=postgresql://user:***@host/db",
       "S3CRET"},
      {"Server=postgres://:S3CRET@h", "Server=postgres://:***@h", "S3CRET"},
      {"Database=postgresql://u:p@S3CRET@host:5432/db?sslmode=require",
       "Database=postgresql://u:***@host:5432/db?sslmode=require", "S3CRET"},
      {"Database=postgresql://h/db?user=u&password=S3CRET",
       "Database=postgresql://h/db?user=u&password=***", "S3CRET"},
      {"pqopt={host=x dbname=postgresql://u:S3CRET@h/db}",
       "pqopt={host=x dbname=postgresql://u:***@h/db}", "S3CRET"},
      {"pqopt={dbname='postgresql://u:S3CRET@h'}", "pqopt={dbname='postgresql://u:***@h'}",
       "S3CRET"},
      {"Database=postgresql://u@h/db;Server=https://h/a:b@c",
       "Database=postgresql://u@h/db;Server=https://h/a:b@c"},  // no password there
      // A setting inside a braced value, which a driver manager echoes as it read it.
      {"Driver={X;PWD=S3CRET}", "Driver={X;PWD=***}", "S3CRET"},
      {"Driver={X;PWD={a;b}}S3CRET}}};UID=u", "Driver={X;PWD=***};UID=u", "S3CRET"},
      {"Driver={X;PWD='a;S3CRET'}", "Driver={X;PWD=***}", "S3CRET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string shown = redactedConnectionString(c.given);
    EXPECT_EQ(shown, c.shown);
    if (!c.secret) continue;
    EXPECT_EQ(shown.find(c.secret), std::string::npos) << shown;
    const ConnectionString read = ConnectionString::parse(c.given);
    std::string message = std::string("cannot use ") + c.given;
    for (const char* key : {"PWD", "Password", "Driver", "pqopt", "Database"})
      if (auto value = read.get(key)) message += " nor '" + *value + "'";
    const std::string masked = redactedMessage(message, c.given);
    EXPECT_EQ(masked.find(c.secret), std::string::npos) << masked;
  }
}

// A driver's message about a connection string: every password of the string is masked
// wherever the message shows it, as written or as read, in one pass (a mask that holds the
// password is not searched again), and a message about a string without one is left as it is.
TEST(ConnectionString, MessagesShowNoPassword) {
  struct Case {
    const char* connection;
    const char* message;
    const char* shown;
  } cases[] = {
      {"Provider=ODBC;Driver={X;PWD=S3CRET}",
       "[unixODBC][Driver Manager]Can't open lib 'X;PWD=S3CRET' : file not found",
       "[unixODBC][Driver Manager]Can't open lib 'X;PWD=***' : file not found"},
      {"PWD={a;b}}c}", "bad password {a;b}}c}, read as a;b}c", "bad password ***, read as ***"},
      {"PWD=\"a;b\"", "\"a;b\" or a;b", "*** or ***"},
      {"PWD='it''s'", "'it''s' or it's", "*** or ***"},
      {"pqopt={password='x y'}", "password='x y' or x y", "password=*** or ***"},
      {"Database=postgresql://u:S3CRET@h/db", "no host h for postgresql://u:S3CRET@h/db",
       "no host h for postgresql://u:***@h/db"},
      {"PWD=xy", "xyxy xy x", "****** *** x"},
      {"PWD=s;Password=secret", "secret s", "*** ***"},  // the longest first: masked whole
      {"PWD=*", "a*b", "a***b"},
      {"PWD=***", "*** ****", "*** ****"},
      {"", "anything", "anything"},
      {"garbage", "garbage: no Provider", "garbage: no Provider"},
      {"Provider=ODBC;UID=u", "Provider=ODBC;UID=u refused", "Provider=ODBC;UID=u refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    EXPECT_EQ(redactedMessage(c.message, c.connection), c.shown);
  }
}

TEST(ConnectionString, ConnectChoosesTheProvider) {
  // Provider names are compared without regard to case.
  for (const char* text :
       {"Provider=SQLite;Data Source=:memory:", "provider = sqlite ; data source = :memory:",
        "PROVIDER=SQLITE;DATA SOURCE=:memory:"}) {
    std::unique_ptr<Session> session = connect(text);
    ASSERT_NE(session, nullptr) << text;
    Answer a = session->execute("SELECT 1 AS ONE");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->rows.at(0).at(0), Variant(1));
  }
}

TEST(ConnectionString, MissingOrUnknownProviderIsADatabaseError) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "Provider"},
      {"Data Source=:memory:", "Provider"},
      {"Provider=;Data Source=:memory:", "Provider"},
      {"Provider=Oracle;Data Source=x", "Oracle"},
      {"Provider=SQLite3;Data Source=:memory:", "SQLite3"},
      {"Provider=Foo;Data Source=x", "the providers are "},  // what may stand there instead
      {"Provider=Foo;Data Source=x", "SQLite"},
      {"Provider=Foo;Data Source=x", "ODBC"},
      {"Provider=SQLite;Data Source=:memory:;Busy Timeout=abc", "Busy Timeout"},
      {"Provider=SQLite;Data Source=:memory:x;Busy Timeout=-1", "from 0 to 3600000"},
      {"Provider=SQLite;Data Source=:memory:;Busy Timeout=10s", "\"10s\""},
      {"Provider=SQLite", "Data Source"},  // the engine needs its Data Source
      {"Provider=SQLite;Data Source=", "Data Source"},
  };
  for (const Case& c : cases) {
    try {
      connect(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), errc::kDatabase) << c.text;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.text << ": " << e.what();
    }
  }
}

// A server that refuses the connection (nothing listens on port 1 of the loopback): one line,
// the connection string once and masked, the driver's reason without its tabs.
TEST(ConnectionString, ARefusedServerConnectionIsOneClearLine) {
  std::string message;
  try {
    connect(
        "Provider=ODBC;Driver={PostgreSQL ANSI};Server=127.0.0.1;Port=1;Database=x;UID=u;"
        "PWD=s3cr3t;Connect Timeout=5");
  } catch (const Error& e) {
    message = e.what();
  }
  EXPECT_NE(message.find("Connect Timeout=5 s"), std::string::npos) << message;
  EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
  EXPECT_NE(message.find("PWD=***"), std::string::npos) << message;
  EXPECT_EQ(message.find("PWD=***"), message.rfind("PWD=***")) << message;
  EXPECT_EQ(message.find_first_of("\t\r\n"), std::string::npos) << message;
  EXPECT_EQ(message.find("  "), std::string::npos) << message;
}

TEST(ConnectionString, RegisteredProviderIsFound) {
  // A second name for the embedded engine, the way a host adds an engine.
  registerDriver("Embedded", [](const ConnectionString& cs) { return sqlite::open(cs); });
  std::unique_ptr<Session> session = connect("Provider=EMBEDDED;Data Source=:memory:");
  EXPECT_TRUE(session->execute("SELECT 1").has_value());
  EXPECT_EQ(errorOf([] { connect("Provider=Embedded2;Data Source=:memory:"); }), errc::kDatabase);
}

// The registry from any thread: connections opened on several threads at once while another
// thread registers engines; each engine registered is found afterwards.
TEST(ConnectionString, RegistryServesThreadsWhileEnginesAreRegistered) {
  constexpr int kThreads = 4, kRounds = 40;
  const auto embedded = [](const ConnectionString& cs) { return sqlite::open(cs); };
  registerDriver("Threads", embedded);
  std::latch start(kThreads + 1);
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) registerDriver("Threads" + std::to_string(i), embedded);
  });
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i)
        for (const std::string provider : {"SQLite", "Threads"})
          if (connect("Provider=" + provider + ";Data Source=:memory:")->execute("SELECT 1"))
            ++answered;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(answered, 2 * kThreads * kRounds);
  for (int i = 0; i < kRounds; ++i)
    EXPECT_TRUE(connect("Provider=Threads" + std::to_string(i) + ";Data Source=:memory:")
                    ->execute("SELECT 1"))
        << i;
}

// A session owns its engine's handle: a copy or a move would close it twice or leave it behind.
static_assert(!std::is_copy_constructible_v<Session> && !std::is_copy_assignable_v<Session>);
static_assert(!std::is_move_constructible_v<Session> && !std::is_move_assignable_v<Session>);

TEST(ConnectionString, TraceScopeSeesEveryCommand) {
  std::vector<std::string> seen;
  nfpa::test::TraceRecorder recorder;
  std::unique_ptr<Session> session;
  {
    TraceScope tracing([&](std::string_view command) { seen.emplace_back(command); });
    session = connect("Provider=SQLite;Data Source=:memory:");
    session->observe(&recorder);
    session->execute("SELECT 1");
    EXPECT_EQ(errorOf([&] { session->execute("SELEC 2"); }), errc::kDatabase);
  }
  session->execute("SELECT 3");
  EXPECT_EQ(seen, (std::vector<std::string>{"SELECT 1", "SELEC 2"}));
  EXPECT_EQ(recorder.trace(), (std::vector<std::string>{"SELECT 1", "SELEC 2", "SELECT 3"}));
  // The embedded engine runs what it receives: it sends nothing in its stead.
  EXPECT_TRUE(recorder.sent().empty());
  recorder.clear();
  EXPECT_TRUE(recorder.trace().empty());
  session->observe(nullptr);
  session->execute("SELECT 4");
  EXPECT_TRUE(recorder.trace().empty());
}

// A scope begun before other threads run commands and ended after they are done sees every
// command of each, in each thread's order.
TEST(ConnectionString, TraceScopeSeesTheCommandsOfEveryThread) {
  constexpr int kThreads = 4, kCommands = 25;
  std::mutex mutex;
  std::vector<std::vector<int>> seen(kThreads);
  {
    TraceScope tracing([&](std::string_view command) {
      const int n = std::stoi(std::string(command.substr(7)));  // "SELECT n"
      std::lock_guard lock(mutex);
      seen[n / 1000].push_back(n % 1000);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        std::unique_ptr<Session> session = connect("Provider=SQLite;Data Source=:memory:");
        for (int i = 0; i < kCommands; ++i)
          session->execute("SELECT " + std::to_string(t * 1000 + i));
      });
    for (std::thread& t : threads) t.join();
  }
  std::vector<int> inOrder(kCommands);
  for (int i = 0; i < kCommands; ++i) inOrder[i] = i;
  for (const std::vector<int>& thread : seen) EXPECT_EQ(thread, inOrder);
}

// An observer that refuses a command fails it before the engine runs it; a scope ends however
// its block is left, a throw included, and the scope it stood in for takes over again.
TEST(ConnectionString, TraceScopesNestAndEndOnAThrow) {
  std::vector<std::string> outer;
  std::unique_ptr<Session> session = connect("Provider=SQLite;Data Source=:memory:");
  session->execute("CREATE TABLE T (X INTEGER)");
  TraceScope outerScope([&](std::string_view command) { outer.emplace_back(command); });
  EXPECT_EQ(errorOf([&] {
              TraceScope refusing([](std::string_view) { throwDatabaseError("refused"); });
              session->execute("INSERT INTO T VALUES (1)");
            }),
            errc::kDatabase);
  EXPECT_EQ(session->execute("SELECT COUNT(*) FROM T")->rows.at(0).at(0), Variant(0));
  EXPECT_EQ(outer, (std::vector<std::string>{"SELECT COUNT(*) FROM T"}));
}

}  // namespace
}  // namespace nfpa::drivers
