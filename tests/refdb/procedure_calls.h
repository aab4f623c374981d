// Calls of the reference database's own procedures through the engine, for the tests of the
// procedures themselves: the answer of a writing procedure, rows of a table, counts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixture.h"

namespace nfpa::test {

using Rows = std::vector<std::vector<Variant>>;

// The answer of a writing procedure: always exactly one row, and no refusal left behind in
// RECUSA_PROCEDURE once the call is over.
inline drivers::ResultSet writeCall(Database& db, const std::string& call) {
  drivers::ResultSet answer = db.query(call);
  EXPECT_EQ(answer.rows.size(), 1u) << call;
  EXPECT_EQ(countOf(db, "RECUSA_PROCEDURE"), 0) << "a refusal outlived " << call;
  return answer;
}

// Expects the answer of a refusal: retorno 1 and the message for the user.
inline void expectRefused(const drivers::ResultSet& answer, const std::string& message) {
  ASSERT_EQ(answer.rows.size(), 1u);
  EXPECT_EQ(valueOf(answer, "retorno"), Variant(1));
  EXPECT_EQ(valueOf(answer, "Msg_Ret"), Variant(message));
}

// Expects the answer of a success: retorno 0 and no message.
inline void expectAccepted(const drivers::ResultSet& answer) {
  ASSERT_EQ(answer.rows.size(), 1u);
  EXPECT_EQ(valueOf(answer, "retorno"), Variant(0));
  EXPECT_EQ(valueOf(answer, "Msg_Ret"), Variant::null());
}

}  // namespace nfpa::test
