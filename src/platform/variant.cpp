#include "platform/variant.h"

#include <fmt/format.h>
#include <cmath>
#include <optional>

#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa {

[[noreturn]] void throwTypeMismatch() {
  throw Error(errc::kTypeMismatch, "Tipos incompatíveis");
}
[[noreturn]] void throwInvalidUseOfNull() {
  throw Error(errc::kInvalidUseOfNull, "Uso inválido de Nulo");
}
[[noreturn]] void throwSubscriptOutOfRange() {
  throw Error(errc::kSubscriptOutOfRange, "Subscrito fora do intervalo");
}
[[noreturn]] void throwOverflow() {
  throw Error(errc::kOverflow, "Estouro");
}
[[noreturn]] void throwDatabaseError(const std::string& description) {
  throw Error(errc::kDatabase, description);
}
[[noreturn]] void throwDatabaseConflict(const std::string& description) {
  throw ConflictError(errc::kDatabase, description);
}

// ---- Variant -------------------------------------------------------------------------------

Variant::Variant(SafeArray a) : v_(std::make_unique<SafeArray>(std::move(a))) {}

// The copy is made in its place: emplace() would build a text in a temporary first.
Variant::Variant(const Variant& other)
    : v_(std::visit(
          [](const auto& x) -> decltype(v_) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::unique_ptr<SafeArray>>)
              return decltype(v_)(std::in_place_type<T>, std::make_unique<SafeArray>(*x));
            else
              return decltype(v_)(std::in_place_type<T>, x);
          },
          other.v_)) {}

// Copies in place: a text reuses the room of the text it replaces, which counts for a routine
// that fills a matrix with thousands of values. The new value is always made before the old one
// goes, because `other` may belong to it (an element of this Variant's array, or a value inside
// an object that only this Variant keeps alive); that also leaves this value as it was when the
// copy throws.
Variant& Variant::operator=(const Variant& other) {
  if (this == &other) return *this;
  std::visit(
      [this](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::unique_ptr<SafeArray>>) {
          auto copy = std::make_unique<SafeArray>(*x);
          v_.template emplace<T>(std::move(copy));
        } else if (T* mine = std::get_if<T>(&v_)) {
          *mine = x;  // a text or an object reference: the copy is made before the old one goes
        } else {
          T copy(x);
          v_.template emplace<T>(std::move(copy));
        }
      },
      other.v_);
  return *this;
}

// The source is left empty rather than holding a null array pointer, so that it can still be
// copied, compared and assigned. The value is taken out before this one's is replaced: the
// source may live inside this Variant's own array.
Variant::Variant(Variant&& other) noexcept : v_(std::move(other.v_)) {
  other.v_ = std::monostate{};
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this == &other) return *this;
  if (v_.index() == 0) {
    // Nothing here can own `other`: take its value straight.
    v_ = std::move(other.v_);
    other.v_ = std::monostate{};
    return *this;
  }
  // The value replaced may own `other` (an element of this Variant's array): take it first.
  auto taken = std::move(other.v_);
  other.v_ = std::monostate{};
  v_ = std::move(taken);
  return *this;
}

Variant::~Variant() = default;

bool Variant::isNumber() const {
  switch (type()) {
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Double:
    case VarType::Bool:
      return true;
    default:
      return false;
  }
}

bool Variant::operator==(const Variant& other) const {
  if (type() != other.type()) return false;
  if (isArray()) return array() == other.array();
  return v_ == other.v_;
}

// ---- SafeArray -----------------------------------------------------------------------------

std::size_t SafeArray::elementCount(const std::vector<Bound>& bounds) {
  if (bounds.size() > static_cast<std::size_t>(kMaxDims)) throwSubscriptOutOfRange();
  std::size_t n = bounds.empty() ? 0 : 1;
  for (const Bound& b : bounds) {
    if (static_cast<std::int64_t>(b.upper) < static_cast<std::int64_t>(b.lower) - 1)
      throwSubscriptOutOfRange();
    n *= static_cast<std::size_t>(static_cast<std::int64_t>(b.upper) - b.lower + 1);
  }
  return n;
}

SafeArray::SafeArray(std::vector<Bound> bounds) : bounds_(std::move(bounds)) {
  data_.resize(elementCount(bounds_));
}

SafeArray::SafeArray(std::vector<Bound> bounds, std::vector<Variant> elements)
    : bounds_(std::move(bounds)), data_(std::move(elements)) {
  if (data_.size() != elementCount(bounds_)) throwSubscriptOutOfRange();
}

SafeArray SafeArray::zeroBased(std::initializer_list<std::int32_t> counts) {
  std::vector<Bound> b;
  b.reserve(counts.size());
  for (std::int32_t c : counts) b.push_back({0, c - 1});
  return SafeArray(std::move(b));
}

std::int32_t SafeArray::lbound(int dim) const {
  if (dim < 1 || dim > dims()) throwSubscriptOutOfRange();
  return bounds_[dim - 1].lower;
}

std::int32_t SafeArray::ubound(int dim) const {
  if (dim < 1 || dim > dims()) throwSubscriptOutOfRange();
  return bounds_[dim - 1].upper;
}

std::size_t SafeArray::offset(std::initializer_list<std::int32_t> index) const {
  // An array without dimensions has no element, not even at the empty index.
  if (bounds_.empty() || index.size() != bounds_.size()) throwSubscriptOutOfRange();
  std::size_t off = 0, stride = 1;
  auto b = bounds_.begin();
  for (std::int32_t i : index) {
    if (i < b->lower || i > b->upper) throwSubscriptOutOfRange();
    off += static_cast<std::size_t>(static_cast<std::int64_t>(i) - b->lower) * stride;
    stride *= static_cast<std::size_t>(static_cast<std::int64_t>(b->upper) - b->lower + 1);
    ++b;
  }
  return off;
}

// The same for two dimensions, the matrices every method takes: (column, row).
std::size_t SafeArray::offset(std::int32_t i, std::int32_t j) const {
  if (bounds_.size() != 2) throwSubscriptOutOfRange();
  const Bound& first = bounds_[0];
  const Bound& second = bounds_[1];
  if (i < first.lower || i > first.upper || j < second.lower || j > second.upper)
    throwSubscriptOutOfRange();
  const auto columns =
      static_cast<std::size_t>(static_cast<std::int64_t>(first.upper) - first.lower + 1);
  return static_cast<std::size_t>(static_cast<std::int64_t>(i) - first.lower) +
         static_cast<std::size_t>(static_cast<std::int64_t>(j) - second.lower) * columns;
}

Variant& SafeArray::at(std::initializer_list<std::int32_t> index) {
  return data_[offset(index)];
}
const Variant& SafeArray::at(std::initializer_list<std::int32_t> index) const {
  return data_[offset(index)];
}

bool SafeArray::operator==(const SafeArray& other) const {
  return bounds_ == other.bounds_ && data_ == other.data_;
}

// ---- Conversions ---------------------------------------------------------------------------

std::string toText(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return {};
    case VarType::Null:
      throwInvalidUseOfNull();
    case VarType::Int16:
      return std::to_string(v.int16());
    case VarType::Int32:
      return std::to_string(v.int32());
    case VarType::Double:
      return text::formatNumber(v.dbl(), text::decimalSeparator());
    case VarType::Text:
      return v.str();
    case VarType::Bool:
      return v.boolean() ? "True" : "False";
    case VarType::Date: {
      const DateTime& d = v.date();
      return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", d.year, d.month, d.day, d.hour,
                         d.minute, d.second);
    }
    case VarType::Object:
      if (v.object()) {
        if (auto s = v.object()->defaultValue()) return *s;
      }
      throwTypeMismatch();
    case VarType::Array:
      throwTypeMismatch();
  }
  throwTypeMismatch();
}

double toNumber(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return 0;
    case VarType::Null:
      throwInvalidUseOfNull();
    case VarType::Int16:
      return v.int16();
    case VarType::Int32:
      return v.int32();
    case VarType::Double:
      return v.dbl();
    case VarType::Bool:
      return v.boolean() ? -1 : 0;
    case VarType::Text:
      if (auto n = text::parseLocaleNumber(v.str())) return *n;
      throwTypeMismatch();
    case VarType::Object:
      if (v.object()) {
        if (auto s = v.object()->defaultValue()) return toNumber(Variant(*s));
      }
      throwTypeMismatch();
    default:
      throwTypeMismatch();
  }
}

bool isNumeric(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Double:
    case VarType::Bool:
      return true;
    case VarType::Text:
      return text::parseLocaleNumber(v.str()).has_value();
    case VarType::Object:  // by its default value, as toNumber takes it
      if (v.object()) {
        if (auto s = v.object()->defaultValue()) return isNumeric(Variant(*s));
      }
      return false;
    default:
      return false;
  }
}

std::int32_t toInt32(const Variant& v) {
  double d = std::nearbyint(toNumber(v));  // default rounding mode: half to even
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) throwOverflow();
  return static_cast<std::int32_t>(d);
}

std::int16_t toInt16(const Variant& v) {
  double d = std::nearbyint(toNumber(v));
  if (!(d >= -32768.0 && d <= 32767.0)) throwOverflow();
  return static_cast<std::int16_t>(d);
}

Variant formatHundredths(const Variant& v) {
  if (v.isNull()) return v;
  if (v.isText()) {  // read once: a text that is no number stays as it is
    const std::optional<double> n = text::parseLocaleNumber(v.str());
    if (!n) return v;
    return Variant(text::formatHundredths(*n, text::decimalSeparator()));
  }
  return Variant(text::formatHundredths(toNumber(v), text::decimalSeparator()));
}

namespace {
// Null compares as "unknown", which no condition accepts.
std::optional<double> comparable(const Variant& v) {
  if (v.isNull()) return std::nullopt;
  return toNumber(v);
}
}  // namespace

bool numEq(const Variant& v, double n) {
  auto x = comparable(v);
  return x && *x == n;
}
bool numNe(const Variant& v, double n) {
  auto x = comparable(v);
  return x && *x != n;
}
bool numGt(const Variant& v, double n) {
  auto x = comparable(v);
  return x && *x > n;
}
bool numGe(const Variant& v, double n) {
  auto x = comparable(v);
  return x && *x >= n;
}
bool numLt(const Variant& v, double n) {
  auto x = comparable(v);
  return x && *x < n;
}
bool numLe(const Variant& v, double n) {
  auto x = comparable(v);
  return x && *x <= n;
}

bool textEq(const Variant& v, std::string_view s) {
  if (v.isNull()) return false;
  return toText(v) == s;
}

std::string_view typeName(VarType t) {
  switch (t) {
    case VarType::Empty:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::Int16:
      return "Integer";
    case VarType::Int32:
      return "Long";
    case VarType::Double:
      return "Double";
    case VarType::Text:
      return "String";
    case VarType::Bool:
      return "Boolean";
    case VarType::Date:
      return "Date";
    case VarType::Object:
      return "Object";
    case VarType::Array:
      return "Array";
  }
  return "?";
}

std::string debugString(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      return std::string(typeName(v.type()));
    case VarType::Text:
      return "String(\"" + v.str() + "\")";
    case VarType::Double:
      return "Double(" + text::formatNumber(v.dbl(), '.') + ")";
    case VarType::Object:
      return "Object(" + (v.object() ? v.object()->typeName() : std::string("Nothing")) + ")";
    case VarType::Array: {
      const SafeArray& a = v.array();
      std::string out = "Array(";
      for (int d = 1; d <= a.dims(); ++d)
        out +=
            (d > 1 ? ", " : "") + std::to_string(a.lbound(d)) + ".." + std::to_string(a.ubound(d));
      out += "){";
      for (std::size_t i = 0; i < a.size(); ++i)
        out += (i ? ", " : "") + debugString(a.elements()[i]);
      return out + "}";
    }
    default:
      return std::string(typeName(v.type())) + "(" + toText(v) + ")";
  }
}

}  // namespace nfpa
