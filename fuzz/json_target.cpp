// The JSON form of Variants (src/json/variant.h) and the tool's call with JSON input.
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "json/call.h"
#include "json/quick_input.h"
#include "json/variant.h"
#include "targets.h"

namespace nfpa::fuzz {

namespace {

using nlohmann::ordered_json;

// The tool's call of one of the methods, with no connection: the input is read, decoded and
// handed to the method, which fails without touching a database.
constexpr const char* kMethods[] = {
    "gGrava_Item_NF_PA",
    "gGrava_Item_NF_Veic_PA",
    "gGrava_NF_PA",
    "gConsulta_Endereco_Pessoa_Emb",
    "gConsulta_Lista_Emb_Dest_PA",
    "gExclui_NF_Todas_PA",
    "gConsulta_NF_PA",
    "gExclui_NF_PA",
    "gConsulta_NF_PA_EDI",
    "gGrava_NF_PA_EDI",
};

bool printable(const std::string& s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n') || u == 0x7F) return false;
  }
  return true;
}

std::string dumped(const ordered_json& j) {
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Whatever a parser builds, decode either refuses it with a readable message or gives a
// Variant whose encoding decodes to the same encoding again.
void decodeParsed(std::string_view text, std::string_view input) {
  const ordered_json value = ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return;
  Variant decoded;
  try {
    decoded = json::decode(value, "p");
  } catch (const json::DecodeError& e) {
    require(printable(e.what()), "a control character in the message", input);
    return;
  }
  const ordered_json encoded = json::encode(decoded);
  std::string written;
  json::appendEncoded(written, decoded);
  require(written == dumped(encoded),
          "the text written " + written + " is not the encoding " + dumped(encoded), input);
  Variant again;
  try {
    again = json::decode(encoded, "p");
  } catch (const json::DecodeError& e) {
    require(false, "the encoding " + dumped(encoded) + " is refused: " + e.what(), input);
  }
  require(dumped(json::encode(again)) == dumped(encoded),
          "the encoding " + dumped(encoded) + " decodes to another value", input);
}

// The tool answers every input with an exit status of 0, 1 or 2, readable messages, and on
// 0 or 1 with JSON output.
void toolCall(std::uint8_t method, std::string_view text, std::string_view input) {
  std::istringstream in{std::string(text)};
  std::ostringstream out, err;
  const std::vector<std::string> args = {
      "call", kMethods[method % std::size(kMethods)], "--dialect", "SQLSERVER", "--user", "7"};
  const int status = cli::run(args, in, out, err);
  require(status >= 0 && status <= 2, "exit status " + std::to_string(status), input);
  require(printable(err.str()), "a control character in the messages: " + err.str(), input);
  if (status == 2) {
    require(out.str().empty(), "output beside a usage error", input);
    require(!err.str().empty(), "a usage error without a message", input);
  } else {
    require(ordered_json::accept(out.str()), "output that is not JSON: " + out.str(), input);
  }
}

// The hosts' quick reader gives what the full reader gives, or leaves the text to it. Values are
// compared by their encodings, in which a NaN equals itself.
void quickReading(std::uint8_t method, std::string_view text, std::string_view input) {
  constexpr json::InputSource kSource{"the input", "in the input"};
  const MethodDescription& m = *findMethod(kMethods[method % std::size(kMethods)]);
  const std::optional<json::CallArguments> quick = json::quickCallArguments(m, text);
  if (!quick) return;
  json::CallArguments full;
  try {
    full = json::callArguments(m, json::readCallInput(text, kSource), kSource);
  } catch (const json::CallInputError& e) {
    require(false, "read quickly but refused by the full reader: " + json::refusal(e), input);
  }
  require(quick->given == full.given, "the quick reader gives other parameters", input);
  for (std::size_t i = 0; i < full.values.size(); ++i)
    require(dumped(json::encode(quick->values[i])) == dumped(json::encode(full.values[i])),
            "the quick reader gives another value of " + std::string(m.parameters[i].name), input);
}

}  // namespace

int jsonInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view text = input.substr(1);
  decodeParsed(text, input);
  quickReading(data[0], text, input);
  toolCall(data[0], text, input);
  return 0;
}

}  // namespace nfpa::fuzz
