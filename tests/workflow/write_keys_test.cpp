// The keys a registration locks on a server: values the database takes as equal always share a
// key, so that two registrations that may touch the same rows wait for each other; values that
// differ give keys of their own, so that other registrations do not wait.
#include "workflow/write_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "db/matrices.h"

namespace nfpa::mNFPA {
namespace {

// A registration's variables, all empty but those a case sets.
struct Declaration {
  std::array<Variant, 14> header;  // requestId .. consigneeAddressId
  std::array<Variant, 9> shipper, recipient;
  Variant invoices;

  Variant& request() { return header[0]; }
  Variant& scheduling() { return header[1]; }
  Variant& booking() { return header[3]; }
  Variant& container() { return header[5]; }

  // An invoice matrix of `rows` rows: id, number and transport document of each.
  void rows(const std::vector<std::array<Variant, 3>>& rows) {
    SafeArray m({{0, 14}, {0, static_cast<std::int32_t>(rows.size()) - 1}});
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto row = static_cast<std::int32_t>(r);
      m(matrix::invoice::kId, row) = rows[r][0];
      m(matrix::invoice::kNumber, row) = rows[r][1];
      m(matrix::invoice::kTransportDocumentId, row) = rows[r][2];
    }
    invoices = Variant(std::move(m));
  }

  drivers::WriteKeys keys() {
    const auto party = [](std::array<Variant, 9>& p) {
      return RegistrationParty{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]};
    };
    Registration reg{header[0],        header[1],  header[2],  header[3],  header[4],
                     header[5],        header[6],  header[7],  header[8],  header[9],
                     header[10],       header[11], header[12], header[13], party(shipper),
                     party(recipient), invoices};
    return registrationKeys(reg);
  }
};

bool share(const drivers::WriteKeys& a, const drivers::WriteKeys& b) {
  return std::any_of(a.begin(), a.end(),
                     [&](std::uint32_t k) { return std::binary_search(b.begin(), b.end(), k); });
}

TEST(WriteKeys, ValuesTheDatabaseTakesAsEqualShareAKey) {
  struct Case {
    const char* kind;
    Variant a, b;
    bool isId;
  };
  const Case cases[] = {
      {"booking", Variant("1"), Variant(" 01 "), true},
      {"booking", Variant("1"), Variant(std::int32_t{1}), true},
      {"booking", Variant("12"), Variant(12.0), true},
      {"booking", Variant("1e1"), Variant("10"), true},
      {"booking", Variant("1,0"), Variant("1"), true},  // the comma-to-point step of some commands
      {"container", Variant(" msku1234565 "), Variant("MSKU1234565"), false},
      {"party", Variant("11.444.777/0001-61"), Variant("11444777000161"), false},
      {"party", Variant("111 444 777-35"), Variant("11144477735"), false},
      // Outside ASCII the server's capitals are its own: such letters are one key in any case.
      {"container", Variant("AÇO1"), Variant("AçO1"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + toText(c.a) + " / " + toText(c.b));
    EXPECT_EQ(writeKey(c.kind, c.a, c.isId), writeKey(c.kind, c.b, c.isId));
  }
  // Kinds do not mix, and other values differ.
  EXPECT_NE(writeKey("booking", Variant("1"), true), writeKey("request", Variant("1"), true));
  EXPECT_NE(writeKey("booking", Variant("1"), true), writeKey("booking", Variant("2"), true));
  EXPECT_NE(writeKey("container", Variant("MSKU1234565"), false),
            writeKey("container", Variant("MSKU1234566"), false));
}

TEST(WriteKeys, ARegistrationNamesWhatItMayWriteAndNothingElse) {
  Declaration one;
  one.booking() = Variant("100");
  one.container() = Variant("MSKU1234565");
  one.shipper[6] = Variant("11444777000161");
  one.rows({{Variant(), Variant("A-1"), Variant()}, {Variant("77"), Variant("B,C"), Variant("5")}});
  const drivers::WriteKeys keys = one.keys();
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
  // booking, container, party, numbers A1, B and C, invoice 77, document 5
  EXPECT_EQ(keys.size(), 8u);

  struct Other {
    const char* what;
    void (*set)(Declaration&);
    bool shares;
  };
  const Other others[] = {
      {"nothing in common", [](Declaration&) {}, false},
      {"the booking", [](Declaration& d) { d.booking() = Variant("0100"); }, true},
      {"the container", [](Declaration& d) { d.container() = Variant("msku1234565 "); }, true},
      {"a new party's CNPJ as recipient",
       [](Declaration& d) { d.recipient[6] = Variant("11.444.777/0001-61"); }, true},
      {"an invoice number in a list",
       [](Declaration& d) {
         d.rows({{Variant(), Variant("C"), Variant()}});
       },
       true},
      {"a stored invoice",
       [](Declaration& d) {
         d.rows({{Variant("77"), Variant("Z"), Variant()}});
       },
       true},
      {"a stored document",
       [](Declaration& d) {
         d.rows({{Variant(), Variant("Z"), Variant(" 5")}});
       },
       true},
      // New rows (no id yet) and a new request share nothing.
      {"new rows and requests",
       [](Declaration& d) {
         d.request() = Variant("");
         d.scheduling() = Variant("0");
         d.rows({{Variant(""), Variant("Z"), Variant("0")}});
       },
       false},
  };
  for (const Other& o : others) {
    SCOPED_TRACE(o.what);
    Declaration two;
    two.booking() = Variant("200");
    two.container() = Variant("TGHU7654321");
    two.rows({{Variant(), Variant("Y"), Variant()}});
    o.set(two);
    EXPECT_EQ(share(keys, two.keys()), o.shares);
  }
}

// The keys are read before any check: a matrix the validation will refuse gives no keys of its
// rows, and nothing throws.
TEST(WriteKeys, AMalformedMatrixGivesNoRowKeys) {
  Declaration d;
  d.booking() = Variant("1");
  const std::size_t headerOnly = d.keys().size();
  for (Variant bad :
       {Variant("not a matrix"), Variant(SafeArray({{0, 3}})),
        Variant(SafeArray({{1, 14}, {0, 0}})), Variant(SafeArray({{0, 5}, {0, 0}}))}) {
    d.invoices = bad;
    EXPECT_EQ(d.keys().size(), headerOnly);
  }
  // Nor do values that are no values: the checks refuse them.
  d.invoices = Variant();
  d.container() = Variant(SafeArray({{0, 1}}));
  d.shipper[6] = Variant(SafeArray({{0, 1}}));
  EXPECT_EQ(d.keys().size(), headerOnly + 2);
  d.container() = Variant();
  d.shipper[6] = Variant();
  SafeArray nested({{0, 14}, {0, 0}});
  nested(matrix::invoice::kNumber, 0) = Variant(SafeArray({{0, 1}}));
  d.invoices = Variant(std::move(nested));
  EXPECT_EQ(d.keys().size(), headerOnly);
}

}  // namespace
}  // namespace nfpa::mNFPA
