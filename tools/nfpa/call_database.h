// The database of an nfpa call, opened as a front end opens the connection it hands over. What
// the engine's own messages do not say is told here: before opening, a connection string that
// names no Provider, a database file that is missing or a directory; after a failed call, a
// database that was never built.
#pragma once

#include <iosfwd>
#include <string>

#include "call_input.h"
#include "commands.h"
#include "component/nfpa.h"
#include "platform/variant.h"

namespace nfpa::cli {

// Says on `err` why the connection string cannot reach a database, when that shows before any
// connection is tried (checked the same way by nfpa call and nfpa serve); false then.
bool checkDatabase(const std::string& connectionString, std::ostream& err);

// The connection from the command line, else from the JSON: what the command line gives wins,
// so that the output of a call can be sent to another database. A connection string is opened
// here; any other value in the JSON goes to the method as it is. False, said on `err`, when
// there is no database or it cannot be opened.
bool connect(const CallOptions& options, const MethodDescription& method, CallArguments& args,
             std::ostream& err);

// After a failed call: when the open connection the tool gave it reaches a database holding no
// table at all, says on `err` that it was never built and how to build it. The method's own
// message cannot tell that from any other failure of its procedures.
void hintUnbuilt(const Variant& connection, std::ostream& err);

}  // namespace nfpa::cli
