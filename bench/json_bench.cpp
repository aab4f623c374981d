// A call's JSON, as the HTTP service and the C interface read and write it, against the JSON
// library doing the same, in the same run:
//   - input: the hosts' reader (simdjson, json/quick_input.h) against the full reader, which
//     builds the library's document first and decodes it after;
//   - output: the call's output written straight from the values against each value encoded
//     as a library document and written by the library.
// The input is the tool's example declaration (three invoices with their items); the output is
// what that declaration's registration answers, as values.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "cases.h"
#include "component/nfpa.h"
#include "json/call.h"
#include "json/variant.h"

namespace {

using nfpa::MethodDescription;
using nfpa::Variant;
namespace json = nfpa::json;

constexpr json::InputSource kSource{"the request body", "in the request body"};
constexpr json::ConnectionOwner kOwner{"the service", "the service's database"};

const MethodDescription& registration() {
  static const MethodDescription* method = nfpa::findMethod("gGrava_NF_PA");
  return *method;
}

const std::string& declaration() {
  static const std::string text = [] {
    std::ifstream in(NFPA_EXAMPLES "/declaration.json");
    std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (body.empty()) throw std::runtime_error("no example declaration");
    return body;
  }();
  return text;
}

class QuickInput final : public nfpa::bench::Case {
 public:
  void call() override {
    benchmark::DoNotOptimize(json::hostedArguments(registration(), declaration(), kSource, kOwner));
  }
};

class LibraryInput final : public nfpa::bench::Case {
 public:
  void call() override {
    benchmark::DoNotOptimize(
        json::callArguments(registration(), json::readCallInput(declaration(), kSource), kSource));
  }
};

class WrittenOutput final : public nfpa::bench::Case {
 public:
  void call() override {
    benchmark::DoNotOptimize(json::hostedOutput(registration(), Variant(0), args_));
  }

 private:
  json::CallArguments args_ =
      json::callArguments(registration(), json::readCallInput(declaration(), kSource), kSource);
};

// Every value through the library, as the output was written before.
class LibraryOutput final : public nfpa::bench::Case {
 public:
  void call() override {
    auto compact = [](const nlohmann::ordered_json& j) {
      return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    };
    std::string out = "{\n  \"result\": 0,\n  \"params\": {";
    for (std::size_t i = 0; i < args_.values.size(); ++i) {
      out += i == 0 ? "\n    " : ",\n    ";
      out += compact(nlohmann::ordered_json(std::string(registration().parameters[i].name)));
      out += ": ";
      out += compact(json::encode(args_.values[i]));
    }
    out += "\n  }\n}\n";
    benchmark::DoNotOptimize(out);
  }

 private:
  json::CallArguments args_ =
      json::callArguments(registration(), json::readCallInput(declaration(), kSource), kSource);
};

const nfpa::bench::Options kOptions{
    .arguments = {}, .unit = benchmark::kMicrosecond, .minTime = 0.5, .minWarmUpTime = 0.5};
template <typename C>
bool add(const char* name) {
  return nfpa::bench::add(
      name, [](std::int64_t) { return std::make_unique<C>(); }, kOptions);
}
const bool registered =
    add<QuickInput>("JsonQuickInput") && add<LibraryInput>("JsonLibraryInput") &&
    add<WrittenOutput>("JsonWrittenOutput") && add<LibraryOutput>("JsonLibraryOutput");

}  // namespace
