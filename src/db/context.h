// The call context every routine receives from its public method: the caller's connection,
// the database dialect ("ORACLE" or "SQLSERVER", used by the log writer), the internet user's id
// (written into log rows; user 1 is shown technical detail), and the call's unit of work.
#pragma once

#include "platform/variant.h"

namespace nfpa {

class UnitOfWork;

struct Context {
  Variant& connection;
  Variant& dialect;
  Variant& user;
  // The unit of work of the method call (db/unit_of_work.h), which everything the call writes
  // goes through; null outside a method's frame. The log rows of a failure wait for its end,
  // so that they outlive its rollback: the log writer hands them to this unit.
  UnitOfWork* unit = nullptr;
};

}  // namespace nfpa
