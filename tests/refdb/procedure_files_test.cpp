// Every procedure file of the reference database: its header tells the truth about its body.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "refdb/refdb.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

// The named parameters (":name", in capitals) that a body uses; text literals are skipped.
std::set<std::string> placeholders(std::string_view body) {
  std::set<std::string> names;
  bool quoted = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\'') quoted = !quoted;
    if (quoted || body[i] != ':') continue;
    std::size_t end = i + 1;
    while (end < body.size() &&
           (std::isalnum(static_cast<unsigned char>(body[end])) || body[end] == '_'))
      ++end;
    if (end > i + 1 && !std::isdigit(static_cast<unsigned char>(body[i + 1])))
      names.insert(text::toUpper(body.substr(i + 1, end - i - 1)));
    i = end - 1;
  }
  return names;
}

struct ProcedureFile {
  std::string file;    // "procedures/NAME.sql"
  std::string header;  // the leading "--" lines
  refdb::ProcedureSource source;
};

constexpr std::string_view kServerBodies = "procedures/postgresql/";

// The procedure files shared by both engines, or (server) the PostgreSQL bodies beside them.
std::vector<ProcedureFile> procedureFiles(bool server = false) {
  std::vector<ProcedureFile> files;
  for (const refdb::EmbeddedFile& f : refdb::embeddedFiles()) {
    std::string_view contents(f.contents);
    const std::string_view name(f.name);
    if (!name.starts_with("procedures/") || name.starts_with(kServerBodies) != server) continue;
    refdb::ProcedureSource source = refdb::parseProcedure(contents);
    std::string header(contents.substr(0, contents.size() - source.body.size()));
    files.push_back({f.name, std::move(header), std::move(source)});
  }
  return files;
}

TEST(RefdbProcedureFiles, EveryFileIsFound) {
  std::set<std::string> names;
  for (const ProcedureFile& f : procedureFiles()) names.insert(f.source.name);
  for (const char* name : {"SP_512_INC_PESSOA_END_PESSOA_NF_PA",
                           "SP_512_CON_PROP_PA",
                           "SP_512_CONSISTE_LISTA_DEST_PROP_PA",
                           "SP_512_CON_UNIDADE_COBRANCA_PROP_PA",
                           "SP_512_INC_ITEM_NF_PA1",
                           "SP_512_ALT_ITEM_NF_PA1",
                           "SP_512_EXC_ITEM_NF_PA",
                           "SP_512_INC_ITEM_NF_VEIC_PA",
                           "SP_512_ALT_ITEM_NF_VEIC_PA",
                           "SP_512_EXC_ITEM_NF_VEIC_PA",
                           "SP_512_CON_ITEM_NF_PA",
                           "SP_512_CON_ITEM_NF_VEIC_PA",
                           "SP_512_CONSISTE_QTDE_DEST_PA1",
                           "SP_512_CONSISTE_NF_PA",
                           "SP_512_DUP_SOLICIT8",
                           "SP_512_CONSIST_BOOK_CNTR_PA",
                           "SP_512_GRA_CONTAINER4",
                           "SP_512_INC_SEC_NF_PA",
                           "SP_512_ALT_SEC_NF_PA",
                           "SP_512_CON_PORTOS_FRAC_PA",
                           "SP_512_INC_NF_DEST_PA",
                           "SP_512_ALT_NF_DEST_PA",
                           "SP_512_INC_NOTA_FISCAL_PA",
                           "SP_512_ALT_NOTA_FISCAL_PA",
                           "SP_512_EXC_NF_PA",
                           "SP_512_ALT_VAL_NF_DEST_PA",
                           "SP_512_ATU_CONSIG_NF_PA",
                           "SP_512_ATU_STATUS_NF_PA",
                           "SP_512_INC_DOCTO_SOL_CONT_PA",
                           "SP_512_INC_AGEND_FRAC_DOCTO_PA",
                           "SP_512_EXC_NF_DEST_PA",
                           "SP_512_EXC_TODAS_NF_PA",
                           "SP_512_CON_NF_PA_EDI",
                           "SP_512_CONSISTE_QTDE_DEST_PA_EDI",
                           "SP_512_CONSISTE_NF_PA_EDI",
                           "SP_512_INC_NF_EDI_DEST_PA",
                           "SP_512_CON_NOTA_FISCAL_PA_EDI",
                           "SP_512_ALT_NOTA_FISCAL_PA_EDI"})
    EXPECT_EQ(names.count(name), 1u) << name;
}

TEST(RefdbProcedureFiles, HeaderNamesTheFileAndItsParameters) {
  for (const ProcedureFile& f : procedureFiles()) {
    SCOPED_TRACE(f.file);
    EXPECT_EQ(f.file, "procedures/" + f.source.name + ".sql");
    EXPECT_NE(f.header.find("\n-- Parameters:"), std::string::npos);
    EXPECT_NE(f.header.find("\n-- Returns:"), std::string::npos);

    std::set<std::string> declared;
    if (!f.source.parameters.empty())
      for (std::string_view name : text::splitList(f.source.parameters, ',')) {
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(declared.insert(text::toUpper(name)).second) << "declared twice: " << name;
      }
    const std::set<std::string> used = placeholders(f.source.body);
    for (const std::string& name : used)
      EXPECT_EQ(declared.count(name), 1u) << "used and not declared: " << name;
    // A parameter the body does not use is accepted for the caller and says so.
    for (const std::string& name : declared)
      if (!used.count(name)) {
        EXPECT_NE(text::toUpper(f.header).find(name), std::string::npos) << name;
        EXPECT_NE(f.header.find("not used"), std::string::npos) << "unused: " << name;
      }
  }
}

// A PostgreSQL body stands beside a shared file of the same procedure, with the same header
// lines for its parameters and columns.
TEST(RefdbProcedureFiles, ServerBodiesStandBesideTheirProcedure) {
  const std::vector<ProcedureFile> shared = procedureFiles();
  const std::vector<ProcedureFile> server = procedureFiles(true);
  EXPECT_FALSE(server.empty());
  for (const ProcedureFile& f : server) {
    SCOPED_TRACE(f.file);
    EXPECT_EQ(f.file, std::string(kServerBodies) + f.source.name + ".sql");
    bool found = false;
    for (const ProcedureFile& s : shared) {
      if (s.source.name != f.source.name) continue;
      found = true;
      EXPECT_EQ(f.source.parameters, s.source.parameters);
      EXPECT_EQ(f.source.returns, s.source.returns);
      for (const std::string& used : placeholders(f.source.body))
        EXPECT_NE(text::toUpper(s.source.parameters).find(used), std::string::npos) << used;
    }
    EXPECT_TRUE(found);
  }
}

TEST(RefdbProcedureFiles, ReturnsNamesTheColumnsTheBodyAnswers) {
  for (const ProcedureFile& f : procedureFiles()) {
    SCOPED_TRACE(f.file);
    test::Database db;
    std::string call = "EXEC " + f.source.name;
    const std::size_t count =
        f.source.parameters.empty() ? 0 : text::splitList(f.source.parameters, ',').size();
    for (std::size_t i = 0; i < count; ++i) call += i ? ", null" : " null";
    drivers::Answer answer = db.connection().execute(call);
    if (f.source.returns.empty()) {
      EXPECT_FALSE(answer);
      continue;
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->columns, f.source.returns);
  }
}

}  // namespace
}  // namespace nfpa
