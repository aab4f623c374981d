// The service's workers: a connection that cannot be opened is told at once, with its
// password masked, and the worker stays free for the next try.
#include "service/workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace nfpa::service {
namespace {

// The driver's message quotes the connection string: without a password, the masked string
// is the string itself; empty, it is found everywhere. Each is told, and told again on the
// next try.
TEST(Workers, AConnectionThatCannotOpenIsToldAtOnce) {
  struct Case {
    const char* connection;
    const char* shown;   // what the message holds of it
    const char* hidden;  // what it never holds
  } cases[] = {
      {"garbage", "garbage", nullptr},
      {"", "", nullptr},
      {"Provider=Nosuch;Data Source=t.db", "Nosuch", nullptr},
      {"Provider=Nosuch;Data Source=t.db;PWD=s3cret", "Nosuch", "s3cret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    Workers workers(c.connection, 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        workers.take(std::chrono::milliseconds(100));
        ADD_FAILURE() << "opened";
      } catch (const Unreachable& e) {
        const std::string why = e.what();
        EXPECT_NE(why.find(c.shown), std::string::npos) << why;
        if (c.hidden) {
          EXPECT_EQ(why.find(c.hidden), std::string::npos) << why;
        }
      }
    }
  }
}

}  // namespace
}  // namespace nfpa::service
