// A method call as JSON, the same for every host that takes calls as JSON (the tool, the HTTP
// service): the input is one object whose keys are the method's parameter names (or the whole
// output of an earlier call), the output is {"result": N, "params": {...}} with every parameter
// after the call. Values travel in the form json/variant.h describes.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "component/nfpa.h"
#include "platform/variant.h"

namespace nfpa::json {

// Input that is no call input. The message says what is wrong, in words a caller can act on;
// parameter() names the parameter it was in, when the reading had reached one, and is then
// not yet part of the message.
class CallInputError : public std::runtime_error {
 public:
  CallInputError(std::string parameter, const std::string& what)
      : std::runtime_error(what), parameter_(std::move(parameter)) {}
  const std::string& parameter() const { return parameter_; }

 private:
  std::string parameter_;
};

// The whole message of a refusal: the parameter it was in, then why.
std::string refusal(const CallInputError& e);

// Where the input came from, as messages name it: the place as a subject ("standard input",
// "the request body") and as an adverbial ("on standard input", "in the request body").
struct InputSource {
  std::string_view name;
  std::string_view where;
};

// Reads JSON text. Nesting is counted from each parameter (a member of the object, or of its
// member "params", the form of a call's output) and refused while reading, so that the parser
// builds nothing deeper than a parameter can be and nothing after it recurses deeper either.
// Every byte is read: a NUL byte anywhere, which JSON text never holds, and a name given twice
// in one object, at any depth, are malformed JSON. Input of nothing but white space is refused
// as no input, not as malformed JSON.
nlohmann::ordered_json readCallInput(std::istream& in, InputSource source);
nlohmann::ordered_json readCallInput(std::string_view text, InputSource source);

// Every parameter of the method in its order, empty unless the input named it.
struct CallArguments {
  std::vector<Variant> values;
  std::vector<bool> given;
};

// The parameters an input object gives: an object of parameters, or the whole output of an
// earlier call, whose params are the input. Throws CallInputError for anything else, for a
// name that is no parameter of the method, and for a value that is no Variant.
CallArguments callArguments(const MethodDescription& method, nlohmann::ordered_json input,
                            InputSource source);

// {"result": N, "params": {...}} with one parameter per line, so that a matrix keeps a line of
// its own and the whole is still JSON. The parameter at `leaveOut`, if any, is not written (a
// host's own, which its caller never sees).
inline constexpr std::size_t kWriteAll = static_cast<std::size_t>(-1);
std::string callOutput(const MethodDescription& method, const Variant& result,
                       std::span<const Variant> args, std::size_t leaveOut = kWriteAll);

// ---- A call on the host's own connection ------------------------------------------------------
//
// A host that holds the connection itself (the HTTP service, a handle of the C interface) calls
// the same way: the input may not name the connection, the method runs on the host's, and the
// output leaves it out, so that a caller can send an output's params back as the next call.

// Who owns the connection, as a refusal of invntConecta_db names it: "the service" and "the
// service's database" say "parameter invntConecta_db is the service's own: a call runs on the
// service's database".
struct ConnectionOwner {
  std::string_view name;
  std::string_view database;
};

// The parameters of the JSON text, as callArguments over readCallInput gives them (read with
// json/quick_input.h where it can), and a CallInputError for an input that names the
// connection.
CallArguments hostedArguments(const MethodDescription& method, std::string_view text,
                              InputSource source, ConnectionOwner owner);

// Calls the method on `connection`, which stands in its place for the call only: it is empty
// again afterwards, whether the method answered or raised (what it raises goes through).
Variant callHosted(const MethodDescription& method, CallArguments& args, const Variant& connection);

// callOutput without the connection.
std::string hostedOutput(const MethodDescription& method, const Variant& result,
                         const CallArguments& args);

}  // namespace nfpa::json
