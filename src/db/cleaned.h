// Values a call cleans in place. The character filter (db/literals.h) takes out of a caller's
// field what may not reach a command, and the caller goes on with the cleaned value whatever
// the call's result: the registration's first step cleans its identifying parameters and the
// invoice matrix, and every field validator cleans the field it checks. A writing call taken
// back gives its parameters back as they were sent (component/frame.h), but a value it cleaned
// comes back cleaned.
//
// The frame of a writing call records them while the call runs (CleanedValues); a routine that
// cleans a caller's value in place says so with keepCleaned once the value is clean. The first
// cleaning of a value is the one a rollback gives back: values are cleaned on entry, before
// anything writes into them, and a later cleaning may be of a value the call wrote itself (the
// ids of a party it registered), which the rollback takes back.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "platform/variant.h"

namespace nfpa {

// The cleaned values among a call's parameters: a parameter itself, or an element of a
// parameter that holds an array with the bounds it had on entry (an array nested in an element
// is not followed: the routines clean copies of those). Records on the thread that made it,
// while it lives; one made inside another records in its stead until it goes.
class CleanedValues {
 public:
  explicit CleanedValues(std::span<Variant* const> parameters);
  ~CleanedValues();
  CleanedValues(const CleanedValues&) = delete;
  CleanedValues& operator=(const CleanedValues&) = delete;

  // Writes the first cleaned value of each parameter or element into `values`, the parameters
  // as sent, in the same order.
  void applyTo(std::span<Variant> values) const;

 private:
  friend void keepCleaned(const Variant& value);
  void record(const Variant& value);

  static constexpr std::size_t kWhole = static_cast<std::size_t>(-1);
  struct Cleaned {
    std::size_t parameter;
    std::size_t element;  // in storage order; kWhole for the parameter itself
    Variant value;
  };
  // A parameter by the address of its Variant, for a lookup by halves: every field validator
  // of a registration's matrix records the field it cleans.
  struct Address {
    const Variant* variant;
    std::size_t parameter;
    friend bool operator<(const Address& a, const Address& b) {
      return std::less<const Variant*>()(a.variant, b.variant) ||
             (a.variant == b.variant && a.parameter < b.parameter);
    }
  };
  // A parameter that held an array on entry, with its bounds then and which of its elements
  // have been recorded.
  struct EntryArray {
    std::size_t parameter;
    std::vector<SafeArray::Bound> bounds;
    std::vector<bool> recorded;
  };

  std::span<Variant* const> parameters_;
  std::vector<Address> addresses_;  // sorted
  std::vector<bool> recorded_;      // per parameter, cleaned as a whole
  std::vector<EntryArray> arrays_;  // in parameter order
  std::vector<Cleaned> cleaned_;    // the first cleaning of each, in the order they came
  CleanedValues* outer_;
};

// `value` has just been cleaned in place: when it is a parameter of the running writing call,
// or an element of one, a rollback gives it back as it is now (unless it was cleaned before).
void keepCleaned(const Variant& value);

}  // namespace nfpa
