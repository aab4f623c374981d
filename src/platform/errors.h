// Run-time errors of the component.
//
// Inside the component an unexpected failure is a C++ exception that carries a number and a
// description, as the host platform's run-time and database errors did. Every routine that
// decides something catches them at its own boundary (see db/trap.h); nothing is ever thrown
// past a public method of the class NFPA.
#pragma once

#include <stdexcept>
#include <string>

namespace nfpa {

class Error : public std::runtime_error {
 public:
  Error(long number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  long number() const { return number_; }

 private:
  long number_;
};

// A database error the engine gives when a transaction ran at the same time as another one and
// lost (a serialization failure, a deadlock): the transaction can only be taken back, and the
// same work sent again in a new one may go through. Its number and description are those of
// any database error, so that whoever reports it reports it as one.
class ConflictError : public Error {
 public:
  using Error::Error;
};

// Error numbers of the run time, kept so that error details read as operators expect.
namespace errc {
inline constexpr long kInvalidProcedureCall = 5;
inline constexpr long kOverflow = 6;
inline constexpr long kSubscriptOutOfRange = 9;
inline constexpr long kTypeMismatch = 13;
inline constexpr long kInvalidUseOfNull = 94;
inline constexpr long kCannotCreateObject = 429;
inline constexpr long kMethodNotSupported = 438;
inline constexpr long kWrongArgumentCount = 450;  // wrong number of arguments
inline constexpr long kObjectRequired = 424;
inline constexpr long kDatabase = -2147217900;  // the database driver's generic failure
}  // namespace errc

[[noreturn]] void throwTypeMismatch();
[[noreturn]] void throwInvalidUseOfNull();
[[noreturn]] void throwSubscriptOutOfRange();
[[noreturn]] void throwOverflow();
[[noreturn]] void throwDatabaseError(const std::string& description);
// A database error that is a ConflictError.
[[noreturn]] void throwDatabaseConflict(const std::string& description);

}  // namespace nfpa
