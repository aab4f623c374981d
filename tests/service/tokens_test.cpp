#include "service/tokens.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nfpa::service {
namespace {

namespace fs = std::filesystem;

class ServiceTokens : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("nfpa-tokens-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file() const { return (dir_ / "tokens").string(); }
  void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }

  fs::path dir_;
};

TEST_F(ServiceTokens, AcceptsBearerHeadersOfTheFilesTokens) {
  write("# callers of the service\n\n  alpha-token-1 \r\n\tsecond.token\r\n   \n# old-token\n");
  TokenFile tokens(file());
  EXPECT_EQ(tokens.size(), 2u);
  struct Case {
    const char* header;
    bool accepted;
  };
  const Case cases[] = {
      {"", false},                            // no header
      {"Basic YWxwaGEtdG9rZW4tMQ==", false},  // another scheme
      {"alpha-token-1", false},               // no scheme
      {"Bearer", false},
      {"Bearer ", false},
      {"Bearer wrong", false},
      {"Bearer alpha-token-", false},    // a prefix of a token
      {"Bearer alpha-token-12", false},  // a token and more
      {"Bearer ALPHA-TOKEN-1", false},   // tokens keep their case
      {"Bearer\talpha-token-1", false},
      {"Beareralpha-token-1", false},
      {"Bearer old-token", false},  // a line set aside with '#'
      {"Bearer # callers of the service", false},
      {"Bearer alpha-token-1", true},
      {"bearer alpha-token-1", true},
      {"BEARER    alpha-token-1", true},
      {"Bearer alpha-token-1  ", true},  // trailing blanks
      {"Bearer second.token", true},     // the file's second token
  };
  for (const Case& c : cases) EXPECT_EQ(tokens.accepts(c.header), c.accepted) << c.header;
}

TEST_F(ServiceTokens, ReloadTakesTheChangedFile) {
  write("first\n");
  TokenFile tokens(file());
  write("second\nthird\n");
  tokens.reload();
  EXPECT_EQ(tokens.size(), 2u);
  EXPECT_FALSE(tokens.accepts("Bearer first"));
  EXPECT_TRUE(tokens.accepts("Bearer second"));
  EXPECT_TRUE(tokens.accepts("Bearer third"));
}

// A file that cannot serve is refused when the service starts. Read again, a file that cannot
// be read leaves the tokens read before in force; one that holds no token is how an operator
// revokes them all, and then admits no one. The message names the file and never a token.
TEST_F(ServiceTokens, RefusesAFileWithoutTokensAndKeepsTheOldOnes) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file at all
    const char* error;
    bool revokes;  // read again, the file admits no one
  };
  const Case cases[] = {
      {"empty", "", "holds no token", true},
      {"only blanks and comments", "\n  \r\n\t\n# secret-looking comment\n", "holds no token",
       true},
      {"missing", nullptr, "cannot be read (No such file or directory)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("kept-token\n");
    TokenFile tokens(file());
    fs::remove(file());
    if (c.text) write(c.text);
    const std::string expected = "token file " + file() + ": " + c.error;
    try {
      TokenFile refused(file());
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    if (c.revokes) {
      EXPECT_EQ(tokens.reload(), 0u);
      EXPECT_EQ(tokens.size(), 0u);
      EXPECT_FALSE(tokens.accepts("Bearer kept-token"));
      EXPECT_FALSE(tokens.accepts("Bearer "));
      continue;
    }
    try {
      tokens.reload();
      ADD_FAILURE() << "reloaded";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(tokens.size(), 1u);
    EXPECT_TRUE(tokens.accepts("Bearer kept-token"));
  }
}

TEST_F(ServiceTokens, RefusesADirectory) {
  try {
    TokenFile refused(dir_.string());
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "token file " + dir_.string() + ": cannot be read (Is a directory)");
  }
}

// Threads checking a token that every version of the file holds never see it refused while
// another thread reloads the file over and over.
TEST_F(ServiceTokens, AcceptsWhileAnotherThreadReloads) {
  write("steady\nchanging-0\n");
  TokenFile tokens(file());
  std::atomic<bool> done = false;
  std::atomic<int> refusals = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        if (!tokens.accepts("Bearer steady")) ++refusals;
      }
    });
  }
  for (int i = 1; i <= 200; ++i) {
    write("steady\nchanging-" + std::to_string(i) + "\n");
    tokens.reload();
  }
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(refusals, 0);
  EXPECT_TRUE(tokens.accepts("Bearer changing-200"));
  EXPECT_FALSE(tokens.accepts("Bearer changing-199"));
}

}  // namespace
}  // namespace nfpa::service
