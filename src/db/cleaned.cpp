#include "db/cleaned.h"

#include <functional>

namespace nfpa {

namespace {

thread_local CleanedValues* recording = nullptr;

}  // namespace

CleanedValues::CleanedValues(std::span<Variant* const> parameters)
    : parameters_(parameters), bounds_(parameters.size()), outer_(recording) {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i]->isArray()) bounds_[i] = parameters[i]->array().bounds();
  recording = this;
}

CleanedValues::~CleanedValues() {
  recording = outer_;
}

void CleanedValues::record(const Variant& value) {
  const std::less<const Variant*> before;
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    const Variant& parameter = *parameters_[i];
    if (&value == &parameter) {
      cleaned_.push_back({i, kWhole, value});
      return;
    }
    if (!parameter.isArray()) continue;
    const std::vector<Variant>& elements = parameter.array().elements();
    const Variant* first = elements.data();
    if (before(&value, first) || !before(&value, first + elements.size())) continue;
    // An array the call sized anew holds nothing the caller sent.
    if (parameter.array().bounds() == bounds_[i])
      cleaned_.push_back({i, static_cast<std::size_t>(&value - first), value});
    return;
  }
}

void CleanedValues::applyTo(std::span<Variant> values) const {
  // The earliest last, so that it stands. (Reverse iterators rather than std::views::reverse,
  // which clang 14, the fuzz build's compiler, cannot compile against libstdc++ 12.)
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
