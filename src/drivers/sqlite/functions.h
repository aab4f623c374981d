// SQL functions of the server dialects that the embedded engine adds to every connection, so
// that the procedures' bodies read as they do on a server: GETDATE() and TO_DATE(text, format).
#pragma once

struct sqlite3;

namespace nfpa::drivers::sqlite {

// Registers the functions on a connection just opened.
void registerFunctions(sqlite3* db);

}  // namespace nfpa::drivers::sqlite
