// Databases on the test server kept from one test to the next within a test process.
//
// A fresh database costs a clone of its template, a drop and the connections that make and
// drop it: most of the time of a test that makes one database per case of a table. So a
// process keeps the databases its tests are done with, and hands one to the next test that asks
// for the same content once it has brought it back to the state of a fresh clone: the data of
// every table (rows in their stored order), the identity counters and the functions a test
// replaced. Anything else a test changed (a table dropped, a trigger added), a connection still
// open on it, or a state that does not come back exactly, and the database is dropped and a
// fresh one made instead.
//
// The first database of each content a process makes is not kept (a process that runs one test
// makes one database, as before); from the second on, each is kept until the process ends.
#pragma once

#include <string>

#include "support/server.h"

namespace nfpa::test::server {

// A database of `content` for one test: one that is kept and was brought back, or a new one.
std::string acquireDatabase(Content content);

// The test is done with `name`. connectionKept: the test's connection may still be in use
// (a copy of it outlived the test), so the database cannot be handed on.
void releaseDatabase(const std::string& name, bool connectionKept);

}  // namespace nfpa::test::server
