// Database servers through ODBC (unixODBC's driver manager).
//
// Connection string: Provider=ODBC; followed by ODBC keywords, which go to the driver manager
// as they stand (a DSN, or a driver with its server, port, database, user and password):
//
//   Provider=ODBC;DSN=terminal;UID=nfpa;PWD=...
//   Provider=ODBC;Driver={PostgreSQL ANSI};Server=db1;Port=5432;Database=terminal;UID=nfpa;PWD=...
//
// Keys of its own, taken out before the rest goes to the driver manager:
//
//   Procedure Calls=EXEC       the server runs "EXEC NAME literals" itself (SQL Server, Sybase):
//                              call texts go to it unchanged
//   Procedure Calls=FUNCTION   the server's procedures are functions (PostgreSQL): a call text
//                              is parsed by the same strict parser as the embedded engine's
//                              (drivers/procedure_call.h) and sent as
//                              SELECT * FROM NAME('literal', ..., NULL), which the trace
//                              shows after the call as received (TraceObserver::sent)
//   Connect Timeout=S          how long opening the connection may take, in seconds (15): the
//                              driver's login timeout (psqlODBC hands it to libpq as its
//                              connect_timeout, which takes 2 s at least)
//   Statement Timeout=MS       PostgreSQL: how long one statement may run (60000), the
//                              session's statement_timeout
//   Lock Timeout=MS            PostgreSQL: how long a statement may wait for a lock (30000),
//                              the session's lock_timeout; a writing call's first statement
//                              waits for the write lock of the reference database
//   Response Timeout=MS        PostgreSQL: how long the client waits for the server's whole
//                              answer to one command (Statement Timeout + 10000, or no limit
//                              when Statement Timeout is 0), kept by the client itself
//                              (socket_watch.h): a server that stops answering, which keeps
//                              none of its own timeouts, fails the command, and the
//                              connection is abandoned for good
//
// Without Procedure Calls the form is learnt from the server's name as the driver reports it
// (SQL_DBMS_NAME): FUNCTION for PostgreSQL, EXEC for every other server. A wait of 0 has no
// limit; a wait that is not a whole number from 0 to 2147483647 is an error before any
// connection is tried. A statement that runs out of its wait fails with the server's message
// and the key that bounds it; a command that runs out of Response Timeout fails with "No answer
// from the server within MS ms: the connection is abandoned (Response Timeout=MS ms)", and so
// does every later command of the session: its owner opens a new connection.
//
// Answers are read whole (a client-side static cursor): column names, and rows of Variants
// whose kind follows the column's SQL type: whole numbers as Int32 (as Double beyond its
// range), decimals and floating numbers as Double, dates and times as Date, bits as Bool,
// every other type as UTF-8 text, NULL as Null. A command that produces no result set, or a
// function that returns void, answers none. Errors carry the server's message; on PostgreSQL a
// serialization failure or a deadlock (SQLSTATE 40001, 40P01), at a command or at the commit, is
// a ConflictError (platform/errors.h), which a unit of work's call is sent again for. Passwords
// never appear in the trace or in an error.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "drivers/driver.h"

namespace nfpa::drivers::odbc {

std::unique_ptr<Session> open(const ConnectionString& cs);

// What the driver manager receives of a connection string: the pairs as they stand, less
// Provider and the engine's own keys above, and, where the Driver named is psqlODBC's
// (PostgreSQL) and the string gives no Protocol, Protocol=7.4-0: no savepoint around every
// statement (a unit of work takes a failed call back whole).
std::string driverConnectionString(std::string_view text);

// What the server receives for a procedure call: SELECT * FROM NAME('1', 'x', NULL) where
// procedures are functions, EXEC NAME '1', 'x', NULL elsewhere. Every value is an untyped
// literal (numbers written with a point, apostrophes doubled), which the server converts to
// the type of the parameter.
std::string serverCallText(std::string_view name, std::span<const Variant* const> values,
                           bool functions);

// The engine's entry in the driver registry: Provider=ODBC.
Engine engine();

}  // namespace nfpa::drivers::odbc
