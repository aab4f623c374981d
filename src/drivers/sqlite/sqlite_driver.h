// The embedded engine: SQLite, a file or an in-memory database, no server.
//
// Connection string: Provider=SQLite;Data Source=FILE
//   Data Source=:memory:        a private in-memory database
//   Data Source=:memory:NAME    a named in-memory database: every connection of this process
//                               opened with the same name reaches it while at least one of
//                               them is open (a file on a memory file system, memory_database.h
//                               says why)
//   Create=Yes                  create the file when it does not exist (otherwise an error)
//
// Plain SQL runs as SQLite runs it, with GETDATE() and TO_DATE(text, format) added. A command
// text starting with EXEC or EXECUTE calls a stored procedure kept in the table
// STORED_PROCEDURES (NAME, PARAMETERS, BODY) of the database itself: the literal arguments are
// bound to the names listed in PARAMETERS (":name" in the body), the body's statements run in
// order inside one savepoint, and the answer is the first result set any of them produces.
// A connection reads a procedure's row once and keeps it until STORED_PROCEDURES changes, by
// this connection or by any other; on a database built without the procedures' version
// (refdb/sqlite.sql), until the database changes at all (session.cpp says how it knows).
#pragma once

#include <memory>

#include "drivers/driver.h"
#include "drivers/sqlite/handles.h"

namespace nfpa::drivers::sqlite {

std::unique_ptr<Session> open(const ConnectionString& cs);

// The handle that open() gives its session, opened the same way (flags, busy timeout, pragmas,
// SQL functions) and owned by the caller: for work on the database beside the engine's
// sessions, as a benchmark's baseline does, that should cost what the sessions' own does.
Handle openHandle(const ConnectionString& cs);

// The engine's entry in the driver registry: Provider=SQLite.
Engine engine();

}  // namespace nfpa::drivers::sqlite
