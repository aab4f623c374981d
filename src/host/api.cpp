/*
 * Serves the HTTP API. Each request is matched against kRoutes by verb and path pattern, and its
 * path ids and query are gathered into an Exchange. Its route then runs one or more named methods
 * through a Call, which fills the method's arguments from the JSON body or the path and runs it on
 * a leased worker. A result code of 0 is success; any other becomes an RFC 9457 problem, 500 when
 * the call added log rows and 422 otherwise. Refusals travel as the Refused exception up to handle
 * or serveOnce. A writing request with an Idempotency-Key runs in one transaction with the key's
 * claim and stored answer, so a repeat replays the kept answer.
 */
#include "host/api.h"

#include <boost/beast/core/string.hpp>
#include <charconv>
#include <nlohmann/json.hpp>

#include "ado/ado.h"
#include "host/documents.h"
#include "host/idempotency.h"
#include "json/variant.h"
#include "platform/text.h"

namespace nfpa::host {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;
namespace doc = documents;

// The content type of a document answer; problems use kProblem instead.
constexpr std::string_view kJson = "application/json";
constexpr std::string_view kProblem = "application/problem+json";

// The scheduling owner's parameter. deleteInvoices compares with it to name the owner in a 404.
constexpr std::string_view kSchedulingParameter = "INvntAgendamento_Frac_ID";

// The message of a query that found no shipment request.
constexpr std::string_view kNoRequest = "Problema na Consulta da solicitação da Nota Fiscal";
// The value comparison's question: the call stops until the user confirms the invoice.
constexpr std::string_view kConfirmation =
    "O Valor informado nos campos Val. Mercadoria e Val. Averbado da Nota Fiscal ";

// ---- Answers -------------------------------------------------------------------------------

std::string dump(const ordered_json& body) {
  // Indents by two spaces and replaces invalid UTF-8 rather than throwing, so a message with stray
  // bytes still makes an answer. A newline ends the body.
  return body.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

void answerDocument(ApiAnswer& answer, int status, const ordered_json& body) {
  answer.status = status;
  answer.contentType = kJson;
  answer.body = dump(body);
}

// A problem (RFC 9457): its type names the outcome, its detail is the component's message as
// it stands, and `pointer` the field the message names, when it names one.
struct Problem {
  int status;
  std::string_view type;  // appended to "urn:nfpa:problem:"
  std::string_view title;
  std::string detail;
  // Left empty, no pointer member appears in the body.
  std::string pointer = {};
  // Every member is copied into the body after the standard ones; the 409 adds its confirm list
  // this way.
  ordered_json extra = ordered_json::object();
};

// The members come out in this order: type, title, status, detail, pointer when set, the extra
// members, then requestId last, which overwrites an extra member of that name.
void answerProblem(ApiAnswer& answer, const ApiRequest& request, Problem p) {
  ordered_json body = {{"type", "urn:nfpa:problem:" + std::string(p.type)},
                       {"title", std::string(p.title)},
                       {"status", p.status},
                       {"detail", std::move(p.detail)}};
  if (!p.pointer.empty()) body["pointer"] = p.pointer;
  for (auto& [key, value] : p.extra.items()) body[key] = value;
  body["requestId"] = request.requestId;
  answer.status = p.status;
  answer.contentType = kProblem;
  answer.body = dump(body);
}

// Carries the whole Problem up the stack, with its detail as what(). handle and serveOnce turn it
// into an answer.
class Refused : public std::runtime_error {
 public:
  explicit Refused(Problem p) : std::runtime_error(p.detail), problem(std::move(p)) {}
  Problem problem;
};

// Throws rather than returns, so a check deep inside a route ends the route at once.
[[noreturn]] void refuse(int status, std::string_view type, std::string_view title,
                         std::string detail, std::string pointer = {}) {
  throw Refused(Problem{status, type, title, std::move(detail), std::move(pointer)});
}

// ---- Requests ------------------------------------------------------------------------------

// An identifier in a path or a query: digits only, 1 to 999999999. Anything else names no
// stored row, so that a stray letter never reaches a method as a number it would read.
std::optional<int> identifier(std::string_view text) {
  // Text longer than nine characters is refused before parsing, which keeps the value within int.
  // from_chars refuses "+5", the end check refuses "12a", and value < 1 refuses "0" and "-5".
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

std::string percentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '+' reads as a space, as in form-encoded queries.
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      int value = 0;
      const auto [end, error] = std::from_chars(s.data() + i + 1, s.data() + i + 3, value, 16);
      if (error != std::errc() || end != s.data() + i + 3) {
        out += s[i];
        continue;
      }
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

using Parameters = std::vector<std::pair<std::string, std::string>>;

Parameters queryOf(std::string_view target) {
  Parameters query;
  // A target without '?' has no parameters.
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return query;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const std::size_t equals = pair.find('=');
    // A pair without '=' gets an empty value, and duplicate names stay in order. "?a=1&b&c=%20"
    // gives (a,"1"), (b,""), (c," ").
    query.emplace_back(
        percentDecoded(pair.substr(0, equals)),
        equals == std::string_view::npos ? "" : percentDecoded(pair.substr(equals + 1)));
    rest.remove_prefix(amp == std::string_view::npos ? rest.size() : amp + 1);
  }
  return query;
}

// Whether `path` fits `pattern`, each "{name}" one segment, not empty; the segments they stand
// for, in order.
std::optional<std::vector<std::string>> match(std::string_view pattern, std::string_view path) {
  std::vector<std::string> values;
  // Each pass consumes one '/' and one segment from both sides. "/v2/bookings/{bookingId}/shipper"
  // matches "/v2/bookings/42/shipper" and gives {"42"}. A trailing '/' or an extra segment leaves
  // one side non-empty, and the match fails.
  while (!pattern.empty() || !path.empty()) {
    if (pattern.empty() || path.empty() || pattern.front() != '/' || path.front() != '/')
      return std::nullopt;
    pattern.remove_prefix(1);
    path.remove_prefix(1);
    const std::string_view p = pattern.substr(0, pattern.find('/'));
    const std::string_view s = path.substr(0, path.find('/'));
    if (p.starts_with('{')) {
      // A parameter must stand for a non-empty segment, so "//" never matches it.
      if (s.empty()) return std::nullopt;
      values.emplace_back(s);
    } else if (p != s) {
      return std::nullopt;
    }
    pattern.remove_prefix(p.size());
    path.remove_prefix(s.size());
  }
  return values;
}

std::string_view pathOf(std::string_view target) {
  return target.substr(0, target.find('?'));
}

}  // namespace

// Compares names without regard to case and answers the first match. An absent header and an empty
// one read alike.
std::string ApiRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (boost::beast::iequals(key, name)) return value;
  return {};
}

// ---- The routes ------------------------------------------------------------------------------

struct Api::State {
  Workers& workers;
  ApiOptions options;
  // Idempotency keys are kept for options.keyLifetime.
  IdempotencyKeys keys{options.keyLifetime};

  // One request being answered.
  struct Exchange {
    State& state;
    const ApiRequest& request;
    ApiAnswer& answer;
    std::vector<std::string> path;  // the values of the pattern's parameters, in order
    Parameters query;
    // Empty until run or serveOnce takes a worker. serveOnce takes it first, so the whole request
    // runs on one connection.
    std::optional<Workers::Lease> lease;
    // The log rows gathered during the request. logged() counts them, and handle hands rows() back
    // to the caller.
    LostLogRows lost;
    // The value of logged() before the latest call, so failed() can tell whether that call logged.
    std::size_t loggedBefore = 0;
    // The internet user the calls are made for (X-User-Id): written into log rows, and user 1
    // is also shown a failure's technical detail. Empty when the request names none.
    Variant user;

    // The JSON body; a body that is no JSON object is refused.
    ordered_json body() const {
      // Parses without exceptions: a parse error gives a discarded value.
      ordered_json parsed = ordered_json::parse(request.body, nullptr, false);
      if (parsed.is_discarded())
        refuse(400, "malformed", "Malformed request", "the request body is not JSON");
      if (!parsed.is_object())
        refuse(422, "invalid", "Invalid document", "the request body must be a JSON object", "");
      return parsed;
    }
    // at is the position of the pattern's parameter. An id that fails identifier() answers 404,
    // since it cannot name a row.
    int id(std::size_t at, std::string_view what) const {
      if (std::optional<int> value = identifier(path[at])) return *value;
      refuse(404, "not-found", "Not found",
             "no " + std::string(what) + " " + json::printable(path[at]) +
                 ": an id is a whole number from 1 to 999999999");
    }
    // A query parameter that holds an id; nullopt when absent or empty.
    std::optional<int> queryId(std::string_view name) const {
      // The first occurrence with a non-empty value decides. An id that does not parse is refused
      // with 400 rather than ignored.
      for (const auto& [key, value] : query)
        if (key == name && !value.empty()) {
          if (std::optional<int> id = identifier(value)) return id;
          refuse(400, "malformed", "Malformed request",
                 "query parameter " + std::string(name) +
                     " must be an id, a whole number from 1 to 999999999, not \"" +
                     json::printable(value) + "\"");
        }
      return std::nullopt;
    }
    // The first occurrence decides, even when empty; an absent parameter reads as empty.
    std::string queryText(std::string_view name) const {
      for (const auto& [key, value] : query)
        if (key == name) return value;
      return {};
    }
  };

  // One call of a method: its arguments, every one empty until set.
  struct Call {
    const MethodDescription& method;
    json::CallArguments args;

    // findMethod's answer is dereferenced, so name must be a known method. Every call is given the
    // database dialect and the internet user.
    Call(std::string_view name, const Exchange& x) : method(*findMethod(name)) {
      args.values.resize(method.parameters.size());
      args.given.assign(method.parameters.size(), false);
      // The dialect says how the log writer dates its rows; without one it writes none.
      const std::string& dialect = x.state.options.dialect;
      set("invntBase_dados", Variant(dialect.empty() ? std::string("SQLSERVER") : dialect));
      set("invntUsuario_internet_id", x.user);
    }
    void set(std::string_view parameter, Variant value) {
      // indexOf's answer is dereferenced, so the parameter must be one of the method's; given
      // records that it was set.
      const std::size_t at = *method.indexOf(parameter);
      args.values[at] = std::move(value);
      args.given[at] = true;
    }
    const Variant& operator[](std::string_view parameter) const {
      return args.values[*method.indexOf(parameter)];
    }
    std::string message() const { return toText(args.values[method.indexOf(Role::Message)]); }
  };

  // Runs the call on the exchange's worker; answers its result code.
  int run(Exchange& x, Call& call) {
    // A route's first call takes a worker, and later calls of the same request reuse it.
    if (!x.lease) take(x);
    x.answer.method = call.method.name;
    const Clock::time_point start = Clock::now();
    // Both counts are taken before the call, so report() and failed() see only what this call
    // added.
    const std::size_t lostBefore = x.lost.rows().size();
    x.loggedBefore = x.lost.logged();
    Variant result;
    try {
      result = x.lease->call(call.method, call.args);
    } catch (const std::exception& e) {
      report(call, std::nullopt, start, x.lost.rows().size() - lostBefore);
      throw;
    }
    // A result that is not a number counts as 10, the code failed() handles.
    const int code = result.isNumber() ? toInt32(result) : 10;
    x.answer.result = code;
    report(call, code, start, x.lost.rows().size() - lostBefore);
    return code;
  }

  void report(const Call& call, std::optional<int> result, Clock::time_point start,
              std::size_t lost) {
    // The called callback is optional. It receives the method, its code, the seconds spent and the
    // count of new rows in lost.
    if (options.called)
      options.called(call.method.name, result,
                     std::chrono::duration<double>(Clock::now() - start).count(), lost);
  }

  void take(Exchange& x) {
    try {
      // Unreachable answers 503 unavailable with Retry-After 5. An empty lease, when no worker
      // frees up within options.workerWait, answers 503 busy with Retry-After 1.
      x.lease = workers.take(options.workerWait);
    } catch (const Unreachable&) {
      x.answer.headers.emplace_back("Retry-After", "5");
      refuse(503, "unavailable", "Service unavailable", "the database cannot be reached");
    }
    if (!x.lease) {
      x.answer.headers.emplace_back("Retry-After", "1");
      refuse(503, "busy", "Service busy", "every worker is busy: try again");
    }
    if (options.workerTaken) options.workerTaken();
  }

  // The refusal of a call that answered 10: a technical failure left its detail in the log, a
  // rule refused without logging.
  [[noreturn]] void failed(Exchange& x, const Call& call, std::string pointer = {}) {
    // A call that added log rows failed technically and answers 500 without a pointer. Otherwise a
    // rule refused it, answering 422 with the field's pointer when one is known.
    if (x.lost.logged() > x.loggedBefore) refuse(500, "failed", "The call failed", call.message());
    refuse(422, "refused", "Refused by a rule", call.message(), std::move(pointer));
  }

  // ---- Declarations ----------------------------------------------------------------------

  // Reads a request's declaration for a pair back into a document; nullopt when the request or
  // the pair is not there.
  std::optional<ordered_json> readDeclaration(Exchange& x, const Variant& requestId,
                                              const Call* pair) {
    // Reads by request only: the scheduling is null and the query flag empty.
    Call read("gConsulta_NF_PA", x);
    read.set("INvntSolicit_Embarque_Container_ID", requestId);
    read.set("INvntAgendamento_Frac_ID", Variant());
    read.set("INvntFlag_Consulta", Variant(""));
    // After a registration, the read takes the pair the call just stored: gGrava_NF_PA's IN values
    // become the read's IO values.
    if (pair) {
      read.set("IOvntEmbarcador_id", (*pair)["INvntEmbarcador_ID"]);
      read.set("IOvntEND_EMBARCADOR_ID", (*pair)["INvntEND_EMBARCADOR_ID"]);
      read.set("IOvntIE_Emb", (*pair)["INvntIE_Emb"]);
      read.set("IOvntDestinatario_id", (*pair)["INvntDestinatario_id"]);
      read.set("IOvntEND_DESTINATARIO_ID", (*pair)["INvntEND_DESTINATARIO_ID"]);
      read.set("IOvntIE_Dest", (*pair)["INvntIE_Dest"]);
    } else {
      // Otherwise the query names the pair, and a parameter left out stays empty. A malformed id
      // is refused with 400 through queryId.
      for (auto [name, parameter] :
           {std::pair{"shipperId", "IOvntEmbarcador_id"}, {"recipientId", "IOvntDestinatario_id"}})
        if (std::optional<int> id = x.queryId(name)) read.set(parameter, Variant(*id));
      for (auto [name, parameter] : {std::pair{"shipperStateRegistration", "IOvntIE_Emb"},
                                     {"recipientStateRegistration", "IOvntIE_Dest"}})
        if (std::string ie = x.queryText(name); !ie.empty()) read.set(parameter, Variant(ie));
    }
    if (run(x, read) != 0) {
      // A message starting with kNoRequest means no such request, read as not found; any other
      // failure is refused.
      if (read.message().starts_with(kNoRequest)) return std::nullopt;
      failed(x, read);
    }
    ordered_json document = doc::writeDocument(read.method, doc::kDeclarationOut, read.args);
    // A document without a shipper id means the pair was not found.
    if (document["shipper"]["id"].is_null()) return std::nullopt;
    return document;
  }

  // requestId 7 with shipper 3 and recipient 5 gives
  // "/v2/shipment-requests/7/declaration?shipperId=3&recipientId=5". Unless both ids are numbers,
  // the query is left off.
  static std::string declarationPath(const ordered_json& document) {
    std::string path = "/v2/shipment-requests/" + document["requestId"].dump() + "/declaration";
    const ordered_json& shipper = document["shipper"]["id"];
    const ordered_json& recipient = document["recipient"]["id"];
    if (shipper.is_number() && recipient.is_number())
      path += "?shipperId=" + shipper.dump() + "&recipientId=" + recipient.dump();
    return path;
  }

  // Whether the registration stores a row it had no id for: a request, a party, an invoice, an
  // item or a vehicle.
  static bool createsRows(const ordered_json& document) {
    // An id that is missing, null or 0 marks a row not stored yet.
    auto absent = [](const ordered_json& row) {
      auto it = row.find("id");
      return it == row.end() || it->is_null() || *it == 0;
    };
    // A row is filled when any member other than id holds something besides null, "", 0, false or
    // an empty array.
    auto filled = [](const ordered_json& row) {
      for (auto& [key, value] : row.items())
        if (key != "id" && !value.is_null() && value != "" && value != 0 && value != false &&
            !(value.is_array() && value.empty()))
          return true;
      return false;
    };
    // A requestId that is absent, null or 0 means the registration creates a request.
    if (!document.contains("requestId") || document["requestId"].is_null() ||
        document["requestId"] == 0)
      return true;
    for (const char* party : {"shipper", "recipient"})
      if (document.contains(party) && document[party].value("new", false) == true) return true;
    if (!document.contains("invoices") || !document["invoices"].is_array()) return false;
    // An invoice {"number":"12"} without an id counts as new; {"number":""} without an id counts
    // as no row at all.
    for (const ordered_json& invoice : document["invoices"]) {
      if (!invoice.is_object()) continue;
      if (absent(invoice) && filled(invoice)) return true;
      for (const char* list : {"items", "vehicles"})
        if (invoice.contains(list) && invoice[list].is_array())
          for (const ordered_json& row : invoice[list])
            if (row.is_object() && absent(row) && filled(row)) return true;
    }
    return false;
  }

  void registerDeclaration(Exchange& x) {
    const ordered_json body = x.body();
    Call call("gGrava_NF_PA", x);
    // Reads the body into the call's arguments, passing kDeclarationOut as the known fields.
    read(call, doc::kDeclarationIn, doc::kDeclarationOut, body);
    if (run(x, call) != 0) {
      const std::string message = call.message();
      // The confirmation question counts only when the call logged nothing; with log rows it is a
      // technical failure.
      if (message.starts_with(kConfirmation) && x.lost.logged() == x.loggedBefore) {
        // The invoice asked about is the last one the comparison marked in this call.
        const Variant& matrix = call["mtzNotas_Fiscais"];
        ordered_json confirm = ordered_json::array();
        // The matrix's second dimension runs over the invoices, and index r also indexes the
        // body's invoices. An invoice the call marked "S" that the body had not confirmed is the
        // one to confirm; when there are several, the last one wins.
        if (matrix.isArray() && matrix.array().dims() == 2) {
          const SafeArray& m = matrix.array();
          for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) {
            const ordered_json& invoice = body["invoices"][static_cast<std::size_t>(r)];
            const bool before = invoice.is_object() && invoice.value("valuesConfirmed", false);
            if (!before && textEq(m(matrix::invoice::kValuesConfirmed, r), "S"))
              confirm = ordered_json::array({"/invoices/" + std::to_string(r)});
          }
        }
        // Answers 409 with a pointer to that invoice and confirm as a list of zero or one
        // pointers.
        throw Refused(Problem{409,
                              "confirmation-needed",
                              "Confirmation needed",
                              message,
                              confirm.empty() ? "" : confirm[0].get<std::string>(),
                              {{"confirm", confirm}}});
      }
      // The pointer is sought among the declaration's fields and phrases first, then among the
      // party fields.
      std::string pointer =
          doc::pointerOf(message, doc::kDeclarationIn, doc::kDeclarationPhrases, body);
      if (pointer.empty()) pointer = partyPointer(message, body);
      failed(x, call, std::move(pointer));
    }
    // Decided from the body as sent, before the read-back replaces it.
    const bool created = createsRows(body);
    // Reads back by the request id the call wrote, with the call itself naming the pair.
    std::optional<ordered_json> stored =
        readDeclaration(x, call["IOvntSolicit_Embarque_Container_ID"], &call);
    // A registration that cannot be read back (a pair the reading does not find) still
    // answers what it stored: the document with the ids the call wrote into it.
    ordered_json document =
        stored ? *stored : doc::writeDocument(call.method, doc::kDeclarationIn, call.args);
    x.answer.headers.emplace_back("Location", declarationPath(document));
    // 201 when the body made a new row, 200 otherwise, with Location in both cases.
    answerDocument(x.answer, created ? 201 : 200, document);
  }

  // The party rules name a new party's fields without saying whose: the party the call
  // registers, the shipper first.
  static std::string partyPointer(std::string_view message, const ordered_json& body) {
    // The party rules' field names, each paired with a pointer within a party.
    static constexpr doc::Field kParty[] = {
        {"/name", doc::Kind::Text, {}, -1, "Nome"},
        {"/personKind", doc::Kind::Text, {}, -1, "PF/PJ"},
        {"/taxNumber", doc::Kind::Text, {}, -1, "CPF/CNPJ"},
        {"/address", doc::Kind::Text, {}, -1, "Endereço"},
        {"/municipalityId", doc::Kind::Id, {}, -1, "Municipio"},
        {"/stateRegistration", doc::Kind::Text, {}, -1, "Inscr. Est."},
    };
    const std::string pointer = doc::pointerOf(message, kParty, {}, body);
    if (pointer.empty()) return pointer;
    // With the shipper's `new` true, a pointer "/taxNumber" becomes "/shipper/taxNumber";
    // otherwise it is placed under the recipient.
    const bool shipper = body.contains("shipper") && body["shipper"].is_object() &&
                         body["shipper"].value("new", false) == true;
    return (shipper ? "/shipper" : "/recipient") + pointer;
  }

  void readBack(Exchange& x) {
    const int requestId = x.id(0, "shipment request");
    std::optional<ordered_json> document = readDeclaration(x, Variant(requestId), nullptr);
    // A missing request or pair answers 404.
    if (!document)
      refuse(404, "not-found", "Not found",
             "no declaration on shipment request " + std::to_string(requestId) +
                 " for the pair asked");
    answerDocument(x.answer, 200, *document);
  }

  void pairs(Exchange& x) {
    Call call("gConsulta_Lista_Emb_Dest_PA", x);
    call.set("INvntSolicit_Embarque_Container_ID", Variant(x.id(0, "shipment request")));
    if (run(x, call) != 0) failed(x, call);
    answerDocument(x.answer, 200, doc::writeDocument(call.method, doc::kPairsOut, call.args));
  }

  // Deletes one invoice of a request or a scheduling (`parameter` names which), or all of them.
  void deleteInvoices(Exchange& x, std::string_view parameter, bool one) {
    // The other owner is sent null, so invoices are deleted only from the owner named in the path.
    const std::string_view other = parameter == "INvntSolicit_Embarque_Container_ID"
                                       ? "INvntAgendamento_Frac_ID"
                                       : "INvntSolicit_Embarque_Container_ID";
    const int owner =
        x.id(0, parameter == kSchedulingParameter ? "fractional scheduling" : "shipment request");
    Call call(one ? "gExclui_NF_PA" : "gExclui_NF_Todas_PA", x);
    call.set(parameter, Variant(owner));
    call.set(other, Variant());
    if (one) {
      // A zero-based matrix of one row that carries only the transport document id from the path;
      // every other cell stays empty.
      SafeArray matrix = SafeArray::zeroBased({matrix::invoice::kColumns, 1});
      matrix(matrix::invoice::kTransportDocumentId, 0) = Variant(x.id(1, "invoice"));
      call.set("INmtzNotas_Fiscais", Variant(std::move(matrix)));
    }
    if (run(x, call) != 0) failed(x, call);
    // 204 with no body.
    x.answer.status = 204;
  }

  void shipper(Exchange& x) {
    Call call("gConsulta_Endereco_Pessoa_Emb", x);
    const int booking = x.id(0, "booking");
    call.set("INvntBooking_ID", Variant(booking));
    if (run(x, call) != 0) failed(x, call);
    ordered_json document = doc::writeDocument(call.method, doc::kShipperOut, call.args);
    // A null shipper id means none is registered for the booking, so the answer is 404.
    if (document["id"].is_null())
      refuse(404, "not-found", "Not found",
             "no shipper registered for booking " + std::to_string(booking));
    answerDocument(x.answer, 200, document);
  }

  void ediListing(Exchange& x) {
    const ordered_json body = x.body();
    Call call("gConsulta_NF_PA_EDI", x);
    read(call, doc::kEdiListingIn, {}, body);
    // Set after the body is read, so the call receives the shipper from the path.
    call.set("INvntEmbarcador_ID", Variant(x.id(0, "shipper")));
    if (run(x, call) != 0)
      failed(x, call, doc::pointerOf(call.message(), doc::kEdiListingIn, {}, body));
    answerDocument(x.answer, 200, doc::writeDocument(call.method, doc::kEdiListingOut, call.args));
  }

  void ediTakeover(Exchange& x) {
    const ordered_json body = x.body();
    Call call("gGrava_NF_PA_EDI", x);
    read(call, doc::kEdiTakeoverIn, doc::kEdiTakeoverOut, body);
    call.set("INvntEmbarcador_ID", Variant(x.id(0, "shipper")));
    if (run(x, call) != 0)
      failed(x, call, doc::pointerOf(call.message(), doc::kEdiTakeoverIn, {}, body));
    ordered_json document = doc::writeDocument(call.method, doc::kEdiTakeoverOut, call.args);
    // Location lists the pairs of the request the invoices went into; the answer is always 201.
    x.answer.headers.emplace_back(
        "Location", "/v2/shipment-requests/" + document["requestId"].dump() + "/pairs");
    answerDocument(x.answer, 201, document);
  }

  // Saves an invoice's items or vehicles: `list` is the document's member.
  void saveRows(Exchange& x, std::string_view method, std::span<const doc::Field> fields,
                std::string_view list) {
    const ordered_json body = x.body();
    Call call(method, x);
    read(call, fields, {}, body);
    const int invoice = x.id(0, "invoice");
    call.set("INvntNota_Fiscal_ID", Variant(invoice));
    if (run(x, call) != 0) failed(x, call, doc::pointerOf(call.message(), fields, {}, body));
    ordered_json document = doc::writeDocument(call.method, fields, call.args);
    // bookingId is dropped, and the answer keeps only the invoice id and the list.
    document.erase("bookingId");
    document =
        ordered_json{{"invoiceId", invoice}, {std::string(list), document[std::string(list)]}};
    bool created = false;
    // Any body row without an id, or with a null one, makes the answer 201. Unlike in createsRows,
    // an id of 0 counts as present.
    if (body.contains(std::string(list)) && body[std::string(list)].is_array())
      for (const ordered_json& row : body[std::string(list)])
        created = created || !row.contains("id") || row["id"].is_null();
    answerDocument(x.answer, created ? 201 : 200, document);
  }

  // A writing request with an Idempotency-Key: the call and its answer in one transaction of
  // the worker's connection, or the answer kept from the first request with the key.
  template <class Route>
  void serveOnce(Exchange& x, const Route& route, const std::string& key) {
    // Checked before a worker is taken, so a bad key costs no connection.
    if (!validKey(key))
      refuse(400, "malformed", "Malformed request",
             "Idempotency-Key must be 1 to 255 characters, none of them a control character");
    take(x);
    Connection& connection = x.lease->connection();
    bool open = true;
    // Rolls back at most once: exchange clears open, so any later call does nothing.
    auto rollback = [&] {
      if (!std::exchange(open, false)) return;
      try {
        connection.RollbackTrans();
      } catch (const std::exception&) {
        // The connection is lost: so is the transaction.
      }
    };
    try {
      connection.BeginTrans();
      // Expired keys are purged in the same transaction, before the claim.
      keys.purge(connection);
      const std::string print = fingerprint(x.request.verb, x.request.target, x.request.body);
      std::optional<StoredAnswer> kept;
      try {
        // The fingerprint covers verb, target and body. claim answers the kept answer for the same
        // key and fingerprint, nothing for a new key, and throws KeyReused when the key comes with
        // another fingerprint.
        kept = keys.claim(connection, key, print);
      } catch (const KeyReused&) {
        refuse(422, "key-reused", "Idempotency-Key used again",
               "Idempotency-Key " + json::printable(key) +
                   " was used with another request: a new request needs a new key");
      }
      if (kept) {
        // A replay writes nothing, so its transaction is rolled back.
        rollback();
        x.answer.status = kept->status;
        x.answer.contentType = kept->contentType;
        x.answer.body = kept->body;
        if (!kept->location.empty()) x.answer.headers.emplace_back("Location", kept->location);
        x.answer.headers.emplace_back("Idempotent-Replayed", "true");
        return;
      }
      try {
        // Refusals become answers inside the transaction, so a 4xx answer is stored and replayed
        // like a success.
        route.serve(*this, x);
      } catch (const Refused& r) {
        answerProblem(x.answer, x.request, r.problem);
      }
      // A technical failure is not kept: the request may succeed when sent again. What the
      // call logged stays, with the transaction.
      if (x.answer.status >= 500) {
        keys.release(connection, key);
      } else {
        // The last Location header is stored with the answer and replayed with it.
        std::string location;
        for (const auto& [name, value] : x.answer.headers)
          if (name == "Location") location = value;
        keys.store(connection, key,
                   StoredAnswer{x.answer.status, x.answer.contentType, location, x.answer.body});
      }
      // open is cleared before committing, so a failing commit is not rolled back again in the
      // handler below.
      open = false;
      connection.CommitTrans();
    } catch (...) {
      // The transaction's own statements failed (the connection lost in a failover, the
      // server restarted): the worker checks its connection when given back.
      x.lease->suspect();
      rollback();
      throw;
    }
    // The committed callback runs only after a commit, and never for a replay or a refused key.
    if (options.committed) options.committed();
  }

  static void read(Call& call, std::span<const doc::Field> fields,
                   std::span<const doc::Field> known, const ordered_json& body) {
    try {
      // A DocumentError becomes 422 invalid, with the pointer of the member it names.
      doc::readDocument(call.method, fields, known, body, call.args);
    } catch (const doc::DocumentError& e) {
      refuse(422, "invalid", "Invalid document", e.what(), e.pointer());
    }
  }
};

namespace {

struct Route {
  std::string_view verb;
  std::string_view pattern;
  // Each route's captureless lambda converts to this pointer.
  void (*serve)(Api::State&, Api::State::Exchange&);
  // What the OpenAPI description says of it (RouteDescription).
  std::string_view operationId;
  std::string_view tag;
  std::string_view summary;
  std::string_view description;
  std::span<const RouteParameter> parameters = {};
  RouteDocument request = {};
  RouteDocument answer = {};
  std::span<const RouteOutcome> outcomes = {};
};

// The two owner parameters deleteInvoices switches between.
constexpr std::string_view kRequest = "INvntSolicit_Embarque_Container_ID";
constexpr std::string_view kScheduling = "INvntAgendamento_Frac_ID";

// The parameters of the routes.
constexpr RouteParameter kRequestPath[] = {
    {"requestId", true, true, "The container shipment request."}};
// The path's request id, followed by the optional pair named in the query.
constexpr RouteParameter kReadBackParameters[] = {
    kRequestPath[0],
    {"shipperId", false, true,
     "The pair's shipper; with recipientId, the declaration of that pair (else the request's "
     "first)."},
    {"recipientId", false, true, "The pair's recipient."},
    {"shipperStateRegistration", false, false, "The shipper's state registration in the pair."},
    {"recipientStateRegistration", false, false, "The recipient's state registration in the pair."},
};
constexpr RouteParameter kTransportDocument = {
    "transportDocumentId", true, true,
    "The invoice's transport document: the transportDocumentId of the invoice in the stored "
    "declaration."};
constexpr RouteParameter kRequestInvoice[] = {kRequestPath[0], kTransportDocument};
constexpr RouteParameter kSchedulingPath[] = {
    {"schedulingId", true, true, "The fractional-cargo scheduling."}};
constexpr RouteParameter kSchedulingInvoice[] = {kSchedulingPath[0], kTransportDocument};
constexpr RouteParameter kBookingPath[] = {{"bookingId", true, true, "The booking."}};
constexpr RouteParameter kShipperPath[] = {
    {"shipperId", true, true, "The shipper whose EDI invoices are meant."}};
constexpr RouteParameter kInvoicePath[] = {
    {"invoiceId", true, true, "The stored invoice (its id in the declaration)."}};

// What the routes answer. Every route may also answer 400 (a request it cannot read: a body
// that is no JSON, an X-User-Id or a query id that is none), 413, 415, 431, 405 and 401.
constexpr std::string_view kNotFoundId =
    "No such endpoint, or an id in the path that is no whole number from 1 to 999999999.";
constexpr std::string_view kRefused =
    "Refused by a rule (type urn:nfpa:problem:refused; detail is the user's message, pointer the "
    "field it names), or a document with a member or value that does not fit its schema "
    "(urn:nfpa:problem:invalid).";
constexpr std::string_view kFailed =
    "A technical failure (urn:nfpa:problem:failed): detail is the user's message; the technical "
    "detail is in the database's log under the request's id (X-User-Id 1 is shown it).";
constexpr std::string_view kUnavailable =
    "Every worker is busy (urn:nfpa:problem:busy) or the database cannot be reached "
    "(urn:nfpa:problem:unavailable): try again after Retry-After.";

constexpr RouteOutcome kRegisterOutcomes[] = {
    {200, "Stored, with nothing new: the stored declaration."},
    {201,
     "Stored something new (a request, a party, an invoice, an item or a vehicle): the stored "
     "declaration with every new id; Location reads it back.",
     "The declaration stored, read back."},
    {409,
     "A confirmation is needed (urn:nfpa:problem:confirmation-needed): confirm names the invoice "
     "whose value of the goods and insured value differ; send the declaration again with its "
     "valuesConfirmed true. Nothing was stored."},
    {422, kRefused},
    {500, kFailed},
    {503, kUnavailable},
};
constexpr RouteOutcome kReadOutcomes[] = {
    {200, "The document."},
    {404,
     "No such request, shipper or booking, or no declaration for the pair asked; or an id "
     "in the path that is none."},
    {422, kRefused},
    {500, kFailed},
    {503, kUnavailable},
};
constexpr RouteOutcome kDeleteOutcomes[] = {
    {204, "Deleted."}, {404, kNotFoundId}, {422, kRefused}, {500, kFailed}, {503, kUnavailable},
};
constexpr RouteOutcome kListingOutcomes[] = {
    {200, "The shipper's EDI invoices, and the container stored or found for the number."},
    {404, kNotFoundId},
    {422, kRefused},
    {500, kFailed},
    {503, kUnavailable},
};
constexpr RouteOutcome kTakeoverOutcomes[] = {
    {201, "Taken over into the shipment request: Location lists its pairs.",
     "The pairs of the shipment request the invoices went into."},
    {404, kNotFoundId},
    {422, kRefused},
    {500, kFailed},
    {503, kUnavailable},
};
constexpr RouteOutcome kRowsOutcomes[] = {
    {200, "Stored, with no new row: the invoice's rows."},
    {201, "Stored a new row: the invoice's rows, every new id in them."},
    {404, kNotFoundId},
    {422, kRefused},
    {500, kFailed},
    {503, kUnavailable},
};

// The answers of the rows' routes: the invoice and its rows.
constexpr doc::Field kSavedItemsFields[] = {
    {"/invoiceId", doc::Kind::Id, {}, -1, {}, "The invoice."},
    {"/items", doc::Kind::Rows, {}, -1, {}, "The invoice's items.", &doc::kItemRows},
};
constexpr doc::Field kSavedVehiclesFields[] = {
    {"/invoiceId", doc::Kind::Id, {}, -1, {}, "The invoice."},
    {"/vehicles", doc::Kind::Rows, {}, -1, {}, "The invoice's vehicles.", &doc::kVehicleRows},
};

constexpr std::string_view kDeclarations = "declarations";
constexpr std::string_view kEdi = "EDI invoices";
constexpr std::string_view kInvoiceRowsTag = "items and vehicles";

// Order matters: handle serves the first route whose verb and pattern fit, and allowed() lists the
// verbs of every route whose pattern fits.
const Route kRoutes[] = {
    {.verb = "POST",
     .pattern = "/v2/declarations",
     .serve = [](auto& s, auto& x) { s.registerDeclaration(x); },
     .operationId = "registerDeclaration",
     .tag = kDeclarations,
     .summary = "Register or update a declaration",
     .description =
         "Registers the invoices a shipper declares to a recipient for a container shipment "
         "(gGrava_NF_PA): a new shipment request when requestId is absent, new parties when "
         "their `new` is true, new invoices, items and vehicles where they have no id; a stored "
         "one (with its id) sent with every field emptied is deleted. The answer is the stored "
         "declaration, read back.",
     .request = {"Declaration", doc::kDeclarationIn, doc::kDeclarationOut,
                 "A declaration: a shipper's invoices to a recipient for a container shipment."},
     .answer = {"StoredDeclaration",
                doc::kDeclarationOut,
                {},
                "A declaration as stored: one shipper/recipient pair of a shipment request."},
     .outcomes = kRegisterOutcomes},
    {.verb = "GET",
     .pattern = "/v2/shipment-requests/{requestId}/declaration",
     .serve = [](auto& s, auto& x) { s.readBack(x); },
     .operationId = "readDeclaration",
     .tag = kDeclarations,
     .summary = "Read a declaration back",
     .description = "The declaration of a shipment request for one shipper/recipient pair "
                    "(gConsulta_NF_PA), the pair named by the query.",
     .parameters = kReadBackParameters,
     .answer = {"StoredDeclaration", doc::kDeclarationOut},
     .outcomes = kReadOutcomes},
    {.verb = "GET",
     .pattern = "/v2/shipment-requests/{requestId}/pairs",
     .serve = [](auto& s, auto& x) { s.pairs(x); },
     .operationId = "listPairs",
     .tag = kDeclarations,
     .summary = "List a request's shipper/recipient pairs",
     .description = "Every shipper/recipient pair that declared invoices on the shipment "
                    "request (gConsulta_Lista_Emb_Dest_PA), with its count of invoices.",
     .parameters = kRequestPath,
     .answer = {"PairList", doc::kPairsOut, {}, "The pairs of a shipment request."},
     .outcomes = kReadOutcomes},
    {.verb = "DELETE",
     .pattern = "/v2/shipment-requests/{requestId}/invoices",
     .serve = [](auto& s, auto& x) { s.deleteInvoices(x, kRequest, false); },
     .operationId = "deleteRequestInvoices",
     .tag = kDeclarations,
     .summary = "Delete every invoice of a request",
     .description = "Deletes every invoice declared on the shipment request "
                    "(gExclui_NF_Todas_PA), with their items and vehicles.",
     .parameters = kRequestPath,
     .outcomes = kDeleteOutcomes},
    {.verb = "DELETE",
     .pattern = "/v2/shipment-requests/{requestId}/invoices/{transportDocumentId}",
     .serve = [](auto& s, auto& x) { s.deleteInvoices(x, kRequest, true); },
     .operationId = "deleteRequestInvoice",
     .tag = kDeclarations,
     .summary = "Delete one invoice of a request",
     .description = "Deletes the invoice of the shipment request whose transport document is "
                    "the one named (gExclui_NF_PA), with its items and vehicles.",
     .parameters = kRequestInvoice,
     .outcomes = kDeleteOutcomes},
    {.verb = "DELETE",
     .pattern = "/v2/fractional-schedulings/{schedulingId}/invoices",
     .serve = [](auto& s, auto& x) { s.deleteInvoices(x, kScheduling, false); },
     .operationId = "deleteSchedulingInvoices",
     .tag = kDeclarations,
     .summary = "Delete every invoice of a fractional scheduling",
     .description = "Deletes every invoice declared on the fractional-cargo scheduling "
                    "(gExclui_NF_Todas_PA).",
     .parameters = kSchedulingPath,
     .outcomes = kDeleteOutcomes},
    {.verb = "DELETE",
     .pattern = "/v2/fractional-schedulings/{schedulingId}/invoices/{transportDocumentId}",
     .serve = [](auto& s, auto& x) { s.deleteInvoices(x, kScheduling, true); },
     .operationId = "deleteSchedulingInvoice",
     .tag = kDeclarations,
     .summary = "Delete one invoice of a fractional scheduling",
     .description = "Deletes the invoice of the fractional-cargo scheduling whose transport "
                    "document is the one named (gExclui_NF_PA).",
     .parameters = kSchedulingInvoice,
     .outcomes = kDeleteOutcomes},
    {.verb = "GET",
     .pattern = "/v2/bookings/{bookingId}/shipper",
     .serve = [](auto& s, auto& x) { s.shipper(x); },
     .operationId = "bookingShipper",
     .tag = kDeclarations,
     .summary = "The shipper of a booking",
     .description = "The shipper registered for the booking, with its address and the count of "
                    "its EDI invoices waiting to be taken over (gConsulta_Endereco_Pessoa_Emb).",
     .parameters = kBookingPath,
     .answer = {"Shipper", doc::kShipperOut, {}, "A booking's shipper."},
     .outcomes = kReadOutcomes},
    {.verb = "POST",
     .pattern = "/v2/shippers/{shipperId}/edi-invoice-listings",
     .serve = [](auto& s, auto& x) { s.ediListing(x); },
     .operationId = "listEdiInvoices",
     .tag = kEdi,
     .summary = "List a shipper's EDI invoices",
     .description = "Checks the container of the shipment being prepared, stores it when it is "
                    "new, and lists the shipper's EDI invoices waiting to be taken over "
                    "(gConsulta_NF_PA_EDI).",
     .parameters = kShipperPath,
     .request = {"EdiListingRequest",
                 doc::kEdiListingIn,
                 {},
                 "The shipment being prepared, whose container the listing checks."},
     .answer = {"EdiListing", doc::kEdiListingOut, {}, "A shipper's EDI invoices."},
     .outcomes = kListingOutcomes},
    {.verb = "POST",
     .pattern = "/v2/shippers/{shipperId}/edi-invoice-takeovers",
     .serve = [](auto& s, auto& x) { s.ediTakeover(x); },
     .operationId = "takeOverEdiInvoices",
     .tag = kEdi,
     .summary = "Take a shipper's EDI invoices over",
     .description = "Takes the selected EDI invoices over into a shipment request, a new one "
                    "when requestId is absent (gGrava_NF_PA_EDI).",
     .parameters = kShipperPath,
     .request = {"EdiTakeover", doc::kEdiTakeoverIn, doc::kEdiTakeoverOut,
                 "The EDI invoices to take over, and the shipment they go into."},
     .answer = {"EdiTakeoverResult",
                doc::kEdiTakeoverOut,
                {},
                "The shipment request the invoices went into."},
     .outcomes = kTakeoverOutcomes},
    {.verb = "POST",
     .pattern = "/v2/invoices/{invoiceId}/items",
     .serve = [](auto& s, auto& x) { s.saveRows(x, "gGrava_Item_NF_PA", doc::kItemsIn, "items"); },
     .operationId = "saveInvoiceItems",
     .tag = kInvoiceRowsTag,
     .summary = "Save an invoice's items",
     .description = "Stores the goods items of a stored invoice (gGrava_Item_NF_PA): new ones "
                    "where they have no id; a stored one sent with every field emptied is "
                    "deleted.",
     .parameters = kInvoicePath,
     .request = {"InvoiceItems", doc::kItemsIn, {}, "An invoice's items to store."},
     .answer = {"SavedItems", kSavedItemsFields, {}, "The items of an invoice as stored."},
     .outcomes = kRowsOutcomes},
    {.verb = "POST",
     .pattern = "/v2/invoices/{invoiceId}/vehicles",
     .serve =
         [](auto& s, auto& x) {
           s.saveRows(x, "gGrava_Item_NF_Veic_PA", doc::kVehiclesIn, "vehicles");
         },
     .operationId = "saveInvoiceVehicles",
     .tag = kInvoiceRowsTag,
     .summary = "Save an invoice's vehicles",
     .description = "Stores the vehicles of a stored invoice (gGrava_Item_NF_Veic_PA), when the "
                    "booking's proposal carries vehicles: new ones where they have no id; a "
                    "stored one sent with every field emptied is deleted.",
     .parameters = kInvoicePath,
     .request = {"InvoiceVehicles", doc::kVehiclesIn, {}, "An invoice's vehicles to store."},
     .answer = {"SavedVehicles", kSavedVehiclesFields, {}, "The vehicles of an invoice as stored."},
     .outcomes = kRowsOutcomes},
};

}  // namespace

Api::Api(Workers& workers, ApiOptions options) : state_(new State{workers, std::move(options)}) {
  registerClasses();  // the registration creates the container check-digit component by name
}

Api::~Api() = default;

// Answers the pattern, not the path, of the first route with this verb whose pattern fits.
std::optional<std::string_view> Api::routeOf(std::string_view verb, std::string_view path) {
  for (const Route& r : kRoutes)
    if (r.verb == verb && match(r.pattern, path)) return r.pattern;
  return std::nullopt;
}

std::string Api::allowed(std::string_view path) {
  std::string verbs;
  // Each verb is added once: "/v2/shipment-requests/7/invoices" gives "DELETE".
  for (const Route& r : kRoutes)
    if (match(r.pattern, path) && verbs.find(r.verb) == std::string::npos)
      verbs += (verbs.empty() ? "" : ", ") + std::string(r.verb);
  return verbs;
}

bool Api::readsBody(std::string_view verb) {
  // Only POST routes read a body.
  return verb == "POST";
}

std::span<const RouteDescription> Api::routes() {
  // Built once, at the first call, from kRoutes in order.
  static const std::vector<RouteDescription> described = [] {
    std::vector<RouteDescription> all;
    for (const Route& r : kRoutes)
      all.push_back({r.verb, r.pattern, r.operationId, r.summary, r.description, r.tag,
                     r.parameters, r.request, r.answer, r.outcomes});
    return all;
  }();
  return described;
}

ApiAnswer Api::handle(const ApiRequest& request) {
  ApiAnswer answer;
  const std::string_view path = pathOf(request.target);
  const Route* route = nullptr;
  std::vector<std::string> values;
  // The first route with the request's verb and a fitting pattern wins.
  for (const Route& r : kRoutes)
    if (r.verb == request.verb)
      if (auto m = match(r.pattern, path)) {
        route = &r;
        values = std::move(*m);
        break;
      }
  try {
    if (!route) {
      // A path served under some other verb answers 405 with Allow; a path no route serves answers
      // 404.
      if (std::string verbs = allowed(path); !verbs.empty()) {
        answer.headers.emplace_back("Allow", std::move(verbs));
        refuse(405, "method-not-allowed", "Method not allowed",
               json::printable(request.verb) + " is not served at " + json::printable(path));
      }
      refuse(404, "not-found", "Not found", "no such endpoint: " + json::printable(path));
    }
  } catch (const Refused& r) {
    answerProblem(answer, request, r.problem);
    return answer;
  }
  answer.route = route->pattern;
  // The lease, lost rows, loggedBefore and user start empty.
  State::Exchange x{*state_, request, answer, std::move(values), queryOf(request.target), {},
                    {},      0,       {}};
  try {
    // X-User-Id must be a whole number from 0 up; "-1" or "7a" is refused with 400, and an absent
    // header leaves user empty.
    if (const std::string user = request.header("X-User-Id"); !user.empty()) {
      int id = 0;
      const auto [end, error] = std::from_chars(user.data(), user.data() + user.size(), id);
      if (error != std::errc() || end != user.data() + user.size() || id < 0)
        refuse(400, "malformed", "Malformed request",
               "X-User-Id must be the internet user's id, a whole number, not \"" +
                   json::printable(user) + "\"");
      x.user = Variant(id);
    }
    const std::string key = request.header("Idempotency-Key");
    // GET requests, and requests without a key, run directly outside a transaction; other verbs
    // with a key go through serveOnce.
    if (key.empty() || route->verb == "GET")
      route->serve(*state_, x);
    else
      state_->serveOnce(x, *route, key);
  } catch (const Refused& r) {
    answerProblem(answer, request, r.problem);
  } catch (const std::exception& e) {
    // Any other exception answers 500, with its text made printable.
    answerProblem(answer, request,
                  Problem{500, "failed", "Internal error",
                          "the request failed: " + json::printable(e.what())});
  }
  // The lost log rows are handed back whatever the outcome.
  answer.lostLogRows = x.lost.rows();
  return answer;
}

}  // namespace nfpa::host
