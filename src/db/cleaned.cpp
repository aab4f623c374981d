#include "db/cleaned.h"

#include <algorithm>
#include <functional>

namespace nfpa {

namespace {

thread_local CleanedValues* recording = nullptr;

}  // namespace

CleanedValues::CleanedValues(std::span<Variant* const> parameters)
    : parameters_(parameters), recorded_(parameters.size()), outer_(recording) {
  std::size_t elements = 0;
  addresses_.reserve(parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    addresses_.push_back({parameters[i], i});
    if (!parameters[i]->isArray()) continue;
    const SafeArray& array = parameters[i]->array();
    arrays_.push_back({i, array.bounds(), std::vector<bool>(array.size())});
    elements += array.size();
  }
  std::sort(addresses_.begin(), addresses_.end());
  // Room for a first cleaning of everything the call may clean, so that the records are not
  // moved as they grow.
  cleaned_.reserve(parameters.size() + elements);
  recording = this;
}

CleanedValues::~CleanedValues() {
  recording = outer_;
}

// The parameter itself, or an element of a parameter that holds the array it held on entry,
// the first parameter that matches (as they come in order) deciding; a value cleaned before
// keeps its first cleaning.
void CleanedValues::record(const Variant& value) {
  const std::less<const Variant*> before;
  std::size_t whole = kWhole;
  const auto found = std::lower_bound(addresses_.begin(), addresses_.end(), Address{&value, 0});
  if (found != addresses_.end() && found->variant == &value) whole = found->parameter;
  for (EntryArray& entry : arrays_) {
    if (entry.parameter > whole) break;
    const Variant& parameter = *parameters_[entry.parameter];
    if (!parameter.isArray()) continue;
    const std::vector<Variant>& elements = parameter.array().elements();
    const Variant* first = elements.data();
    if (before(&value, first) || !before(&value, first + elements.size())) continue;
    // An array the call sized anew holds nothing the caller sent.
    if (parameter.array().bounds() != entry.bounds) return;
    const auto element = static_cast<std::size_t>(&value - first);
    if (entry.recorded[element]) return;
    entry.recorded[element] = true;
    cleaned_.push_back({entry.parameter, element, value});
    return;
  }
  if (whole == kWhole || recorded_[whole]) return;
  recorded_[whole] = true;
  cleaned_.push_back({whole, kWhole, value});
}

void CleanedValues::applyTo(std::span<Variant> values) const {
  // The earliest last, as they were cleaned one over another. (Reverse iterators rather than
  // std::views::reverse, which clang 14, the fuzz build's compiler, cannot compile against
  // libstdc++ 12.)
  for (auto it = cleaned_.rbegin(); it != cleaned_.rend(); ++it) {
    const Cleaned& c = *it;
    Variant& sent = values[c.parameter];
    if (c.element == kWhole)
      sent = c.value;
    else if (sent.isArray() && c.element < sent.array().size())
      sent.array().elements()[c.element] = c.value;
  }
}

void keepCleaned(const Variant& value) {
  if (recording) recording->record(value);
}

}  // namespace nfpa
