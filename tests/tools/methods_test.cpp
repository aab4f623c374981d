// nfpa methods: the list of the methods, and one method described.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "component/nfpa.h"
#include "platform/text.h"
#include "tools/cli_fixture.h"

namespace nfpa {
namespace {

using test::CliTest;
using test::nfpaTool;
using test::ToolRun;

// Runs the tool with only "methods" and expects exit status 0 and exactly ten lines on stdout.
// Each line is then checked against the component's own method list.
TEST_F(CliTest, MethodsListsTheTenMethodsInOrder) {
  const ToolRun run = nfpaTool({"methods"});
  EXPECT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 10u);
  NFPA component;
  // Each method's line is found by dispid - 1, which relies on the dispids running from 1 to 10.
  // rfind(prefix, 0) == 0 is a starts-with test. For example, dispid 5 needs a line beginning "5
  // gConsulta_Lista_Emb_Dest_PA(", so the lines must come in dispid order.
  for (const MethodInfo& m : component.methods())
    EXPECT_EQ(got[m.dispid - 1].rfind(std::to_string(m.dispid) + " " + m.name + "(", 0), 0u)
        << got[m.dispid - 1];
  // The fifth line is compared whole. This fixes the full format: the parameter names are joined
  // by ", " inside the parentheses and nothing follows the closing one.
  EXPECT_EQ(got[4],
            "5 gConsulta_Lista_Emb_Dest_PA(invntUsuario_internet_id, invntBase_dados, "
            "invntConecta_db, INvntSolicit_Embarque_Container_ID, INvntAgendamento_Frac_ID, "
            "OUTarrEmbarcador_Destinatario, outvntMsg_Ret)");
}

// Asks the tool to describe each method in methodTable(). The output must begin with "name: method
// dispid", then list every parameter and describe every layout the method reaches.
TEST_F(CliTest, MethodsDescribesEachParameterAndLayout) {
  // A parameter line is leading spaces, its number, two spaces, the name, spaces, the direction,
  // then optionally two spaces and any text. regex_match must cover the whole line, so heading and
  // column lines never match.
  const std::regex parameterLine(R"(^ +(\d+)  (\S+) +(in/out|in|out)(  .*)?$)");
  for (const MethodDescription& m : methodTable()) {
    SCOPED_TRACE(std::string(m.name));
    const ToolRun run = nfpaTool({"methods", text::toUpper(m.name)});  // any case
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(std::string(m.name) + ": method " + std::to_string(m.dispid)));

    // Every parameter in order, with its direction.
    std::vector<std::pair<std::string, std::string>> listed;
    std::istringstream lines(run.out);
    // Only lines matching parameterLine are collected; every other line of the description is
    // skipped.
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (std::regex_match(line, match, parameterLine)) {
        // Numbers must run 1, 2, 3 in the order printed: the nth matched line must carry n, so a
        // gap or repeat fails here.
        EXPECT_EQ(std::stoul(match[1]), listed.size() + 1) << line;
        listed.emplace_back(match[2], match[3]);
      }
    }
    // The collected names and directions must equal the method's parameters one for one.
    // Directions are compared through directionName, so a renamed direction text fails too.
    ASSERT_EQ(listed.size(), m.parameters.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].first, m.parameters[i].name);
      EXPECT_EQ(listed[i].second, directionName(m.parameters[i].direction)) << listed[i].first;
    }

    // Every layout the method uses, nested ones too, with each column's name.
    std::vector<const matrix::Layout*> layouts;
    // Layouts are gathered by pointer and de-duplicated, so a layout used by two parameters is
    // checked only once.
    for (const MethodParameter& p : m.parameters)
      if (p.layout && std::find(layouts.begin(), layouts.end(), p.layout) == layouts.end())
        layouts.push_back(p.layout);
    // Uses an index instead of a range-for because push_back may grow the vector inside the loop.
    // Since the bound is re-read on each pass, nested layouts that were appended are scanned in
    // turn, to any depth. The find check keeps a layout reached twice from being added again,
    // which also ends the loop on a cycle.
    for (std::size_t i = 0; i < layouts.size(); ++i)
      for (const matrix::Column& c : layouts[i]->columns)
        if (c.nested && std::find(layouts.begin(), layouts.end(), c.nested) == layouts.end())
          layouts.push_back(c.nested);
    for (const matrix::Layout* layout : layouts) {
      std::string title(layout->name);
      // The heading is the layout name with its first letter upper-cased, at the start of a line
      // and followed by " (", as in "Invoice matrix (OUTmtzNota_Fiscal):". The cast to unsigned
      // char keeps std::toupper away from negative char values.
      title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
      EXPECT_NE(run.out.find("\n" + title + " ("), std::string::npos) << title;
      for (const matrix::Column& c : layout->columns) {
        // Matrix layouts show a column as "column", the index right-aligned to two places, two
        // spaces, then "name: meaning". Index 4 named quantity gives "column  4  quantity: ..."
        // and index 12 gives "column 12  ...". Other layout kinds show only "name: meaning".
        const std::string shown = layout->kind == matrix::Layout::kMatrix
                                      ? "column " + std::string(c.index < 10 ? " " : "") +
                                            std::to_string(c.index) + "  " + std::string(c.name) +
                                            ": " + std::string(c.meaning)
                                      : std::string(c.name) + ": " + std::string(c.meaning);
        EXPECT_NE(run.out.find(shown), std::string::npos) << shown;
      }
    }
    // "(below)" must appear exactly when the method reaches at least one layout of any kind, and
    // never otherwise.
    const bool hasMatrix = !layouts.empty();
    EXPECT_EQ(run.out.find("(below)") != std::string::npos, hasMatrix);
  }

  // Spot checks of fixed wording in single descriptions. Each part only has to occur somewhere in
  // the output of "methods <name>".
  const struct {
    const char* method;
    std::vector<std::string> parts;
  } cases[] = {
      {"gConsulta_NF_PA",
       {"OUTmtzNota_Fiscal",
        "Invoice matrix (OUTmtzNota_Fiscal):", "Item matrix (column 12 of the invoice matrix):",
        "Vehicle item matrix (column 13 of the invoice matrix):",
        "column 10  transport document id",
        // The labels as the messages write them, after line 2.
        "Named in messages as \"Peso Carga - Linha 2 \" for line 2.",
        "Named in messages as \"Marca - Linha2\" for line 2.",
        "Named in messages as \"Qtde - Item - Linha2\" for line 2.", "system parameter 3076"}},
      {"gGrava_NF_PA",
       {"column 13  vehicles: ",
        "when a newly stored row is linked to the shipment request, the "
        "link's identifier, unless the column holds a vehicle item matrix, which stays.",
        "column 13 the id of a new row's link to the request where it holds no vehicles"}},
      {"gGrava_Item_NF_PA", {"Item matrix (mtzItem_NF):", "column  4  quantity"}},
      {"gExclui_NF_PA", {"Invoice matrix (INmtzNotas_Fiscais):", "only column 10 is read"}},
      {"gGrava_NF_PA_EDI",
       {"EDI selection arrays (INarrFlag_Selecionado, INarrDestinatario_ID,",
        "INarrIE_Destinatario      recipient state registration: "}},
      {"gConsulta_NF_PA_EDI", {"only read, whatever its prefix"}},
  };
  for (const auto& c : cases) {
    const ToolRun run = nfpaTool({"methods", c.method});
    for (const std::string& part : c.parts)
      EXPECT_NE(run.out.find(part), std::string::npos) << c.method << ": " << part;
  }
  // A method with no layouts must not use the word "matrix" anywhere in its description.
  EXPECT_EQ(nfpaTool({"methods", "gConsulta_Endereco_Pessoa_Emb"}).out.find("matrix"),
            std::string::npos);

  // An unknown name gives exit status 2, an error that quotes the name, and nothing at all on
  // stdout.
  const ToolRun unknown = nfpaTool({"methods", "gConsulta_Tudo"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown method \"gConsulta_Tudo\""), std::string::npos);
  EXPECT_EQ(unknown.out, "");
}

}  // namespace
}  // namespace nfpa
