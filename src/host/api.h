// The /v2 API: declarations as documents (host/documents.h), one answer per outcome, and safe
// retries. The HTTP service serves it, and the C interface answers the same requests without
// HTTP, so that every host gives a front end the same documents.
//
//   POST   /v2/declarations                                    register or update (gGrava_NF_PA)
//   GET    /v2/shipment-requests/{requestId}/declaration       read back (gConsulta_NF_PA)
//   GET    /v2/shipment-requests/{requestId}/pairs             shipper/recipient pairs
//   DELETE /v2/shipment-requests/{requestId}/invoices          every invoice of the request
//   DELETE /v2/shipment-requests/{requestId}/invoices/{transportDocumentId}
//   DELETE /v2/fractional-schedulings/{schedulingId}/invoices[/{transportDocumentId}]
//   GET    /v2/bookings/{bookingId}/shipper                    the booking's shipper
//   POST   /v2/shippers/{shipperId}/edi-invoice-listings       the shipper's EDI invoices
//   POST   /v2/shippers/{shipperId}/edi-invoice-takeovers      EDI invoices taken over
//   POST   /v2/invoices/{invoiceId}/items, .../vehicles        an invoice's items or vehicles
//
// Outcomes: 201 stored something new (the stored document, every new id in it), 200 done
// without a new row, 204 deleted, 409 a confirmation is needed (the invoices to confirm named),
// 422 refused by a rule, 500 a technical failure (the user's message; the detail is in the
// database's log and the request's id in the answer). Every refusal is application/problem+json
// (RFC 9457) with the component's message verbatim as its detail and, when the message names a
// field, a JSON Pointer to it.
//
// A writing request may carry an Idempotency-Key: the answer is stored under it in the same
// transaction as the call's own writes (host/idempotency.h), and a request sent again with the
// key is answered that answer, without a second call.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/log.h"
#include "host/workers.h"

namespace nfpa::host {

namespace documents {
struct Field;
}

// ---- What the routes are, for the OpenAPI description (service/openapi_v2.h) ----------------

// A parameter of a route: each "{name}" of its pattern (an id, 1 to 999999999), and the query
// parameters it reads.
struct RouteParameter {
  std::string_view name;
  bool inPath;  // else in the query
  bool id;      // an id (1 to 999999999), else a text
  std::string_view description;
};

// An answer a route gives, beside those of every route (a malformed request, a body or head
// too large, a body not JSON, a verb not served, a token missing).
struct RouteOutcome {
  int status;
  std::string_view description;
  // What its Location header names; empty: it sends none.
  std::string_view location = {};
};

// A document a route reads or answers: its schema's name and its fields.
struct RouteDocument {
  std::string_view name;  // empty: none
  std::span<const documents::Field> fields = {};
  // For a request: the fields of the answer a request may carry back, not read (readOnly).
  std::span<const documents::Field> known = {};
  std::string_view description = {};
};

struct RouteDescription {
  std::string_view verb;
  std::string_view pattern;
  std::string_view operationId;
  std::string_view summary;
  std::string_view description;
  std::string_view tag;
  std::span<const RouteParameter> parameters;
  RouteDocument request;
  RouteDocument answer;  // of its 200 and 201
  std::span<const RouteOutcome> outcomes;
};

struct ApiRequest {
  std::string_view verb;
  std::string_view target;  // the path, percent-decoded, and its query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body;
  std::string requestId;  // the answer's and the log's

  std::string header(std::string_view name) const;
};

struct ApiAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // What a host logs and counts of it.
  std::string_view route;  // the pattern that served it; empty when none did
  std::string method;      // the component's method called, if any
  std::optional<int> result;
  std::vector<LostLogRow> lostLogRows;
};

struct ApiOptions {
  std::string dialect;  // invntBase_dados of every call
  std::chrono::milliseconds workerWait{5000};
  std::chrono::seconds keyLifetime = std::chrono::hours(24);
  // Called on the request's thread: once its worker is taken; after the transaction of a
  // request with an idempotency key committed, before the answer leaves (a test stops the
  // process there); after each call of a method, with its time.
  std::function<void()> workerTaken;
  std::function<void()> committed;
  std::function<void(std::string_view method, std::optional<int> result, double seconds,
                     std::size_t lostLogRows)>
      called;
};

class Api {
 public:
  Api(Workers& workers, ApiOptions options);
  ~Api();
  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;

  // The pattern of the route that serves `verb` at `path`; nullopt when none does.
  static std::optional<std::string_view> routeOf(std::string_view verb, std::string_view path);
  // The verbs served at `path`, as an Allow header lists them; empty when none is.
  static std::string allowed(std::string_view path);
  // Whether the route reads a JSON body.
  static bool readsBody(std::string_view verb);
  // Every route, in the order the API lists them.
  static std::span<const RouteDescription> routes();

  // Answers a request whose path starts with /v2/ (any other is answered 404). Never throws.
  ApiAnswer handle(const ApiRequest& request);

  struct State;  // the routes'

 private:
  std::unique_ptr<State> state_;
};

}  // namespace nfpa::host
