// Named in-memory databases (Data Source=:memory:NAME).
//
// A named in-memory database is a database file on a memory file system (/dev/shm, or the
// temporary folder where there is none), private to this process and removed when its last
// connection closes. As a file it works as every database file does: write-ahead log, readers
// beside the one writer. (SQLite's own shared memory database, the memdb file system, lets no
// connection read while another holds the write lock, which a call holds from start to end
// while one of its checks reads on a connection of its own.)
#pragma once

#include <string>

namespace nfpa::drivers::sqlite {

// The file of the named database for one more connection: a new, empty one for the first.
std::string acquireMemoryDatabase(const std::string& name);

// One connection fewer: the last one removes the file.
void releaseMemoryDatabase(const std::string& name);

}  // namespace nfpa::drivers::sqlite
