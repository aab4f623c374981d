// The call context every routine receives from its public method: the caller's connection,
// the database dialect ("ORACLE" or "SQLSERVER", used by the log writer) and the internet
// user's id (written into log rows; user 1 is shown technical detail).
#pragma once

#include "platform/variant.h"

namespace nfpa {

struct Context {
  Variant& connection;
  Variant& dialect;
  Variant& user;
};

}  // namespace nfpa
