// The C interface (include/nfpa/nfpa.h) over the component and its JSON form: a call is the
// service's call made in-process, on the handle's connection instead of a worker's.
//
// Every entry point runs its body under guarded(), which turns what the body throws into a
// return code and a message: a Failure carries both, anything else is NFPA_INTERNAL. Nothing
// thrown crosses into C.
#include "nfpa/nfpa.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "component/nfpa.h"
#include "db/log.h"
#include "host/api.h"
#include "host/method_docs.h"
#include "host/request_id.h"
#include "host/workers.h"
#include "json/call.h"
#include "json/variant.h"
#include "platform/text.h"

#ifndef NFPA_VERSION
#define NFPA_VERSION "1.0.0"
#endif

namespace {

using namespace nfpa;

// A handle: the pool of workers the service also uses (host/workers.h), with one worker. Its
// lease opens the connection again once a failed call found it broken; the lock serves the
// handle's callers one at a time.
struct Handle {
  explicit Handle(std::string connectionString)
      : workers(std::move(connectionString), 1), api(workers, apiOptions()) {}
  std::mutex lock;
  host::Workers workers;
  host::Api api;  // /v2 on the handle's connection

  static host::ApiOptions apiOptions() {
    host::ApiOptions options;
    options.workerWait = std::chrono::milliseconds(0);  // the handle's lock keeps its worker free
    return options;
  }
};

// The open handles. What a caller holds is no address but a number, never read as one: a place
// in this table and how many handles that place had held before, both in the bits of the
// pointer. nfpa_close empties the place and counts one more, so that a closed handle finds its
// place empty or holding a later handle, and is known without reading memory the library gave
// back; the place serves again under another number. A call holds its handle until it ends, so
// that nfpa_close during the call leaves it whole.
class Handles {
 public:
  nfpa_connection_t* add(std::shared_ptr<Handle> handle) {
    std::lock_guard guard(mutex_);
    std::size_t at;
    if (free_.empty()) {
      if (places_.size() >= kPlaces) throw std::bad_alloc();
      free_.reserve(places_.size() + 1);  // so that remove() cannot fail
      at = places_.size();
      places_.emplace_back();
    } else {
      at = free_.back();
      free_.pop_back();
    }
    places_[at].handle = std::move(handle);
    return reinterpret_cast<nfpa_connection_t*>(places_[at].generation << kHalf | (at + 1));
  }

  // The handle of `id`; null when it was closed.
  std::shared_ptr<Handle> find(const nfpa_connection_t* id) {
    std::lock_guard guard(mutex_);
    Place* place = placeOf(id);
    return place ? place->handle : nullptr;
  }

  // The handle of `id`, taken out; null when it was closed.
  std::shared_ptr<Handle> remove(const nfpa_connection_t* id) {
    std::lock_guard guard(mutex_);
    Place* place = placeOf(id);
    if (!place) return nullptr;
    place->generation = (place->generation + 1) & kGenerations;
    free_.push_back(static_cast<std::size_t>(place - places_.data()));
    return std::move(place->handle);
  }

 private:
  // A number's lower half is its place plus one (never 0: no number is NULL), its upper half
  // the place's generation, which comes round again after 2^32 handles in one place.
  static constexpr unsigned kHalf = sizeof(std::uintptr_t) * 4;
  static constexpr std::uintptr_t kPlaces = (std::uintptr_t{1} << kHalf) - 1;
  static constexpr std::uintptr_t kGenerations = kPlaces;

  struct Place {
    std::uintptr_t generation = 0;
    std::shared_ptr<Handle> handle;  // null while the place is free
  };

  Place* placeOf(const nfpa_connection_t* id) {
    const auto n = reinterpret_cast<std::uintptr_t>(id);
    const std::uintptr_t at = (n & kPlaces) - 1;
    if (at >= places_.size()) return nullptr;
    Place& place = places_[at];
    return place.handle && place.generation == n >> kHalf ? &place : nullptr;
  }

  std::mutex mutex_;
  std::vector<Place> places_;
  std::vector<std::size_t> free_;
};

// Never destroyed: a handle left open when the process ends is left as it is.
Handles& handles() {
  static Handles* table = new Handles;
  return *table;
}

constexpr json::InputSource kParams{"params_json", "in params_json"};
constexpr json::ConnectionOwner kOwner{"the handle", "the handle's connection"};

// A refusal on its way to the caller.
struct Failure {
  int code;
  std::string message;
};

// A copy the caller frees with nfpa_free (free); nullptr when there is no memory for it.
char* copyOut(std::string_view s) noexcept {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// The same, for an output: running out of memory here fails the call.
char* copyResult(std::string_view s) {
  char* p = copyOut(s);
  if (!p) throw std::bad_alloc();
  return p;
}

int fail(char** errmsg, int code, std::string_view message) noexcept {
  if (errmsg) *errmsg = copyOut(message);
  return code;
}

template <typename Body>
int guarded(char** errmsg, Body body) noexcept {
  if (errmsg) *errmsg = nullptr;
  try {
    body();
    return NFPA_OK;
  } catch (const Failure& f) {
    return fail(errmsg, f.code, f.message);
  } catch (const std::bad_alloc&) {
    return fail(errmsg, NFPA_INTERNAL, "out of memory");
  } catch (const std::exception& e) {
    return fail(errmsg, NFPA_INTERNAL, e.what());
  } catch (...) {
    return fail(errmsg, NFPA_INTERNAL, "an unknown error");
  }
}

// An output pointer: NULL until the call succeeds.
template <typename T>
T** output(T** out, const char* name) {
  if (!out) throw Failure{NFPA_INVALID_ARGUMENT, std::string(name) + " is NULL"};
  *out = nullptr;
  return out;
}

const char* input(const char* in, const char* name) {
  if (!in) throw Failure{NFPA_INVALID_ARGUMENT, std::string(name) + " is NULL"};
  return in;
}

const MethodDescription& methodNamed(const char* name) {
  const MethodDescription* method = findMethod(name);
  if (!method)
    throw Failure{NFPA_UNKNOWN_METHOD,
                  "unknown method \"" + json::printable(name) + "\" (nfpa_methods lists them)"};
  return *method;
}

// The log rows a call could not write, a line each.
std::string lostRowsText(const LostLogRows& lost) {
  std::string text;
  for (const LostLogRow& row : lost.rows())
    text += (text.empty() ? "" : "\n") + json::printable(describe(row));
  return text;
}

// The handle's connection for one call, opened again if it was dropped.
host::Workers::Lease lease(Handle& handle) {
  try {
    std::optional<host::Workers::Lease> taken = handle.workers.take(std::chrono::milliseconds(0));
    if (!taken) throw Failure{NFPA_INTERNAL, "the handle's connection is in use"};
    return std::move(*taken);
  } catch (const host::Unreachable& e) {
    throw Failure{NFPA_CONNECTION_FAILED,
                  "cannot open the connection: " + json::printable(e.what())};
  }
}

}  // namespace

extern "C" {

int nfpa_open(const char* connection_string, nfpa_connection_t** out, char** errmsg) {
  return guarded(errmsg, [&] {
    output(out, "out");
    input(connection_string, "connection_string");
    registerClasses();
    auto handle = std::make_shared<Handle>(connection_string);
    lease(*handle);  // opened now, so that a handle is only ever returned open
    *out = handles().add(std::move(handle));
  });
}

int nfpa_call(nfpa_connection_t* connection, const char* method, const char* params_json,
              char** output_json, char** errmsg) {
  return nfpa_call_ex(connection, method, params_json, output_json, nullptr, errmsg);
}

int nfpa_call_ex(nfpa_connection_t* connection, const char* method, const char* params_json,
                 char** output_json, char** log_errors, char** errmsg) {
  if (log_errors) *log_errors = nullptr;
  return guarded(errmsg, [&] {
    output(output_json, "output_json");
    if (!connection) throw Failure{NFPA_INVALID_ARGUMENT, "connection is NULL"};
    const std::shared_ptr<Handle> handle = handles().find(connection);
    if (!handle)
      throw Failure{NFPA_CLOSED, "the handle is closed (nfpa_close): nfpa_open opens another"};
    const MethodDescription& m = methodNamed(input(method, "method"));
    json::CallArguments args;
    try {
      args = json::hostedArguments(m, input(params_json, "params_json"), kParams, kOwner);
    } catch (const json::CallInputError& e) {
      throw Failure{NFPA_BAD_INPUT, json::refusal(e)};
    }

    std::lock_guard serve(handle->lock);
    host::Workers::Lease held = lease(*handle);
    Variant result;
    LostLogRows lost;
    try {
      result = held.call(m, args);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      // No output to tell them in: the log rows lost go with the message.
      throw Failure{NFPA_METHOD_RAISED, std::string(m.name) +
                                            " raised an error: " + json::printable(e.what()) +
                                            (lost.empty() ? "" : "\n" + lostRowsText(lost))};
    }
    std::unique_ptr<char, decltype(&std::free)> errors(
        log_errors && !lost.empty() ? copyResult(lostRowsText(lost)) : nullptr, &std::free);
    std::string answer = json::hostedOutput(m, result, args);
    args = {};  // all in the answer now: not held beside the answer's copy
    *output_json = copyResult(answer);
    if (log_errors) *log_errors = errors.release();
  });
}

int nfpa_route(nfpa_connection_t* connection, const char* verb, const char* target,
               const char* headers_json, const char* body, int* status, char** answer_json,
               char** answer_headers_json, char** errmsg) {
  if (answer_headers_json) *answer_headers_json = nullptr;
  return guarded(errmsg, [&] {
    output(answer_json, "answer_json");
    if (!status) throw Failure{NFPA_INVALID_ARGUMENT, "status is NULL"};
    *status = 0;
    if (!connection) throw Failure{NFPA_INVALID_ARGUMENT, "connection is NULL"};
    const std::shared_ptr<Handle> handle = handles().find(connection);
    if (!handle)
      throw Failure{NFPA_CLOSED, "the handle is closed (nfpa_close): nfpa_open opens another"};
    host::ApiRequest request{
        input(verb, "verb"), input(target, "target"), {}, body ? body : "", {}};
    if (headers_json) {
      const nlohmann::json headers = nlohmann::json::parse(headers_json, nullptr, false);
      if (!headers.is_object())
        throw Failure{NFPA_BAD_INPUT, "headers_json must be a JSON object of texts"};
      for (const auto& [name, value] : headers.items()) {
        if (!value.is_string())
          throw Failure{NFPA_BAD_INPUT,
                        "header " + json::printable(name) + " must be a text in headers_json"};
        request.headers.emplace_back(name, value.get<std::string>());
      }
    }
    request.requestId = host::requestId(request.header("X-Request-Id"));

    std::lock_guard serve(handle->lock);
    host::ApiAnswer answer = handle->api.handle(request);
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    if (!answer.contentType.empty()) headers["Content-Type"] = answer.contentType;
    for (const auto& [name, value] : answer.headers) headers[name] = value;
    headers["X-Request-Id"] = request.requestId;
    std::unique_ptr<char, decltype(&std::free)> names(
        answer_headers_json ? copyResult(headers.dump()) : nullptr, &std::free);
    *answer_json = copyResult(answer.body);
    *status = answer.status;
    if (answer_headers_json) *answer_headers_json = names.release();
  });
}

int nfpa_methods(char** json, char** errmsg) {
  return guarded(errmsg, [&] {
    output(json, "json");
    *json = copyResult(host::methodList().dump(2) + "\n");
  });
}

int nfpa_method(const char* name, char** json, char** errmsg) {
  return guarded(errmsg, [&] {
    output(json, "json");
    const MethodDescription& m = methodNamed(input(name, "name"));
    *json = copyResult(host::methodDescription(m.name)->dump(2) + "\n");
  });
}

int nfpa_set_decimal_separator(char separator, char** errmsg) {
  return guarded(errmsg, [&] {
    if (separator != ',' && separator != '.')
      throw Failure{NFPA_INVALID_ARGUMENT, "the decimal separator is ',' or '.', not " +
                                               json::printable(std::string(1, separator))};
    text::setDecimalSeparator(separator);
  });
}

void nfpa_close(nfpa_connection_t* connection) {
  // The pool closes its connection when the handle goes, here or at the end of a call still
  // running on it; a connection that cannot close is gone already. Taken out of the table under
  // its lock, it goes after.
  try {
    handles().remove(connection);
  } catch (...) {
    // Nothing is thrown into C.
  }
}

void nfpa_free(void* p) {
  std::free(p);
}

const char* nfpa_version(void) {
  return NFPA_VERSION;
}

}  // extern "C"
