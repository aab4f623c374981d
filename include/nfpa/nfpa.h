/* The NFPA component as a C library (libnfpa.so): the ten methods of the class NFPA called with
   their parameters as JSON, on a database connection the library opens and keeps.

   A call takes the JSON object `nfpa call` reads (keys are the method's parameter names; the
   whole output of an earlier call is accepted too) and answers what the HTTP service answers:

     {"result": N, "params": {...}}

   with every parameter after the call but the connection, invntConecta_db, which is the
   handle's and never named by a call. A method answering 10 (a failure the user is told of in
   outvntMsg_Ret) is a successful call: NFPA_OK, with "result": 10 in the JSON. Values are
   written in the JSON form of Variants that the tool and the service use too (null, texts,
   numbers, booleans, matrices as nested lists m[column][row], tagged objects such as
   {"$empty": true}); its one full description is the header comment of src/json/variant.h in
   the source tree.

   Input: params_json is a C string, which ends at its first NUL byte; a NUL inside a text is
   written \u0000. A name given twice in one object, at any depth, is malformed JSON.

   Memory: every char* the library hands out is malloc'ed; the caller frees it with nfpa_free.
   Besides params_json itself and a few megabytes of its own, a call holds at most 2 bytes per
   byte of params_json that is text (at any moment two of: a copy of the input, the text read
   from it, the text as a value, the answer, the answer's copy handed out), and 32 per byte of a
   matrix of one-digit numbers, whose elements take 40 bytes each as values and 24 more while
   the input is read. What the method makes of its parameters comes on top: a writing method
   keeps a copy of them, to give them back if it fails, and of each text it cleans.

   Errors: every function but nfpa_close, nfpa_free and nfpa_version returns one of the codes
   below. On failure, when errmsg is not NULL, *errmsg is set to a message the caller frees
   with nfpa_free; on success *errmsg is set to NULL. Output pointers are NULL after a failure.
   No C++ exception leaves the library.

   Threads: nfpa_open, nfpa_methods, nfpa_method and nfpa_version may be called at any time
   from any thread. Calls on different handles run at once; calls on one handle are serialized
   by the library (each handle holds a lock), so a handle may be shared between threads, but
   it serves them one at a time: give each thread its own handle for calls at once.
   nfpa_set_decimal_separator is process-wide: set it once, before the calls.

   Closing: closing a handle twice, and calling on a closed handle, are the caller's errors,
   which the library catches: a handle is a number the library checks, not an address
   it reads, so a call on a closed handle answers NFPA_CLOSED and closing it again does nothing,
   even once the library has opened other handles since (a closed handle's number is not given
   out again before its place in the library has served 2^32 more handles, 2^16 where pointers
   have 32 bits). A call running when another thread closes its handle ends as it would have;
   the connection closes after it.

   A handle whose connection is found broken after a failed call (a server restarted, a
   network cut) opens it again at its next call; NFPA_CONNECTION_FAILED when it cannot. */
#ifndef NFPA_NFPA_H_
#define NFPA_NFPA_H_

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define NFPA_EXPORT __attribute__((visibility("default")))
#else
#define NFPA_EXPORT
#endif

/* A connection to the component's database, opened by nfpa_open. Opaque. */
typedef struct nfpa_connection_t nfpa_connection_t;

/* Return codes. */
enum {
  NFPA_OK = 0,
  NFPA_INVALID_ARGUMENT = 1,  /* a NULL handle or pointer; a separator other than ',' or '.' */
  NFPA_BAD_INPUT = 2,         /* params_json malformed (a name given twice in one object
                                 among it), not an object, naming a parameter the method has
                                 not, holding a value that is no parameter value, or naming
                                 invntConecta_db */
  NFPA_UNKNOWN_METHOD = 3,    /* no method of that name */
  NFPA_CONNECTION_FAILED = 4, /* the database cannot be opened (nfpa_open), or the handle's
                                 connection, broken, cannot be opened again (nfpa_call,
                                 nfpa_call_ex) */
  NFPA_METHOD_RAISED = 5,     /* the method raised an error instead of answering */
  NFPA_INTERNAL = 6,          /* anything else, out of memory among it */
  NFPA_CLOSED = 7             /* a call on a handle nfpa_close closed */
};

/* Opens a connection: "Provider=SQLite;Data Source=FILE" for a database file that
   `nfpa init --db FILE` built, or an ODBC connection string ("Provider=ODBC;Driver=...;").
   On success *out is the new handle, which nfpa_close closes; on failure *out is NULL and the
   message says why, with any password in it masked. */
NFPA_EXPORT int nfpa_open(const char* connection_string, nfpa_connection_t** out, char** errmsg);

/* Calls `method` (its name without regard to case) with the parameters of params_json, a JSON
   object ("{}" for none). On NFPA_OK *output_json is {"result": N, "params": {...}}. */
NFPA_EXPORT int nfpa_call(nfpa_connection_t* connection, const char* method,
                          const char* params_json, char** output_json, char** errmsg);

/* nfpa_call, and what the call could not log. A failing method writes its technical detail as
   a row of the table LOG_MSG; when the row cannot be written (the table missing, a lock not
   granted in time, the connection lost), the method's result and message stay as they are and
   the row is told here instead. On NFPA_OK, when log_errors is not NULL, *log_errors is NULL if
   every row was written, else a text the caller frees with nfpa_free, one line per row:
   "LOG_MSG row not written (ERROR): TEXT", ERROR the database's message and TEXT what the row
   would have held (control characters escaped as in JSON). NULL after a failure; when the
   method raised, the rows go with errmsg, a line each after the first. */
NFPA_EXPORT int nfpa_call_ex(nfpa_connection_t* connection, const char* method,
                             const char* params_json, char** output_json, char** log_errors,
                             char** errmsg);

/* The API of declarations as documents (/v2 of the HTTP service) without HTTP: the request the
   service takes, answered as the service answers it. verb is "GET", "POST" or "DELETE";
   target the path with its query ("/v2/shipment-requests/12/declaration?shipperId=5");
   headers_json a JSON object of the request's headers, each a text ({"Idempotency-Key":
   "a1", "X-User-Id": "7"}), or NULL for none; body the request's JSON document, or NULL for
   none. docs/service.md describes the routes, the documents and the outcomes; the service's
   GET /v2/openapi.json describes them in full.

   On NFPA_OK: *status is the HTTP status the service would answer (201 stored, 200, 204
   deleted, 409 a confirmation needed, 422 refused by a rule, 500 a technical failure, ...),
   *answer_json its body (a document, an application/problem+json problem, or "" for 204), and
   *answer_headers_json, when answer_headers_json is not NULL, a JSON object of the answer's
   headers (Content-Type, Location, X-Request-Id, ...). A refusal is NFPA_OK with its status:
   only a request the library cannot take at all (NULL arguments, headers_json that is no JSON
   object of texts) is an error, NFPA_BAD_INPUT or NFPA_INVALID_ARGUMENT. */
NFPA_EXPORT int nfpa_route(nfpa_connection_t* connection, const char* verb, const char* target,
                           const char* headers_json, const char* body, int* status,
                           char** answer_json, char** answer_headers_json, char** errmsg);

/* The ten methods as JSON: {"methods": [{"dispid": 1, "name": ..., "parameters": [...]}, ...]},
   in interface order. */
NFPA_EXPORT int nfpa_methods(char** json, char** errmsg);

/* One method as JSON, found by name without regard to case: its parameters with their
   directions and notes, and the column layouts of its matrices and arrays.
   NFPA_UNKNOWN_METHOD when there is none. */
NFPA_EXPORT int nfpa_method(const char* name, char** json, char** errmsg);

/* The decimal separator of the component's number conversions, ',' or '.', for the whole
   process; until set, the one of the process's numeric locale (LC_NUMERIC). */
NFPA_EXPORT int nfpa_set_decimal_separator(char separator, char** errmsg);

/* Closes the connection and frees the handle. NULL is fine, and so is a handle closed already:
   nothing is done. */
NFPA_EXPORT void nfpa_close(nfpa_connection_t* connection);

/* Frees what the library returned (output, JSON, messages). NULL is fine. */
NFPA_EXPORT void nfpa_free(void* p);

/* The library's version, "MAJOR.MINOR.PATCH": a static string. */
NFPA_EXPORT const char* nfpa_version(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* NFPA_NFPA_H_ */
