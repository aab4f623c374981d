// Variant: the tagged value that every public parameter of the component is.
//
// Kinds: empty, null, 16- and 32-bit integer, double, text (UTF-8), boolean, date, object
// (a shared reference) and array. Arrays have any number of dimensions, each with its own
// lower bound; assigning a Variant copies its array (value semantics, as the host platform
// did), while SafeArray::at hands out elements by reference so that a routine can write into
// the caller's matrix.
//
// Conversions follow the rules operators know from the system: a null cannot become text or
// a number (error 94), a text that is not a number cannot become one (error 13), and a
// comparison between a number and such a text is a type error as well.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nfpa {

enum class VarType : std::uint8_t {
  Empty,
  Null,
  Int16,
  Int32,
  Double,
  Text,
  Bool,
  Date,
  Object,
  Array
};

struct DateTime {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  auto operator<=>(const DateTime&) const = default;
};

// Base of everything a Variant can hold by reference: database connections, automation
// objects. An object may have a default value (a connection's is its connection string),
// which is what the object gives when it is taken as text.
class Object {
 public:
  virtual ~Object() = default;
  virtual std::string typeName() const = 0;
  virtual std::optional<std::string> defaultValue() const { return std::nullopt; }
};

class SafeArray;

[[noreturn]] void throwTypeMismatch();  // platform/errors.h

class Variant {
 public:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };

  Variant() = default;
  Variant(std::int16_t v) : v_(v) {}
  Variant(int v) : v_(static_cast<std::int32_t>(v)) {}
  Variant(double v) : v_(v) {}
  Variant(bool v) : v_(v) {}
  Variant(std::string v) : v_(std::move(v)) {}
  Variant(std::string_view v) : v_(std::in_place_type<std::string>, v) {}
  Variant(const char* v) : v_(std::in_place_type<std::string>, v) {}
  Variant(DateTime v) : v_(v) {}
  Variant(std::shared_ptr<Object> v) : v_(std::move(v)) {}
  Variant(SafeArray a);

  static Variant null() {
    Variant v;
    v.v_ = NullTag{};
    return v;
  }

  Variant(const Variant& other);
  // A moved-from Variant is empty.
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  VarType type() const { return static_cast<VarType>(v_.index()); }
  bool isEmpty() const { return type() == VarType::Empty; }
  bool isNull() const { return type() == VarType::Null; }
  bool isArray() const { return type() == VarType::Array; }
  bool isText() const { return type() == VarType::Text; }
  bool isObject() const { return type() == VarType::Object; }
  // Integer, double or boolean.
  bool isNumber() const;

  // Direct access to the held value; the wrong kind is a type mismatch. Inline: the routines
  // read values this way by the thousand.
  std::int16_t int16() const { return held<std::int16_t>(); }
  std::int32_t int32() const { return held<std::int32_t>(); }
  double dbl() const { return held<double>(); }
  bool boolean() const { return held<bool>(); }
  const std::string& str() const { return held<std::string>(); }
  const DateTime& date() const { return held<DateTime>(); }
  const std::shared_ptr<Object>& object() const { return held<std::shared_ptr<Object>>(); }
  SafeArray& array() { return *held<std::unique_ptr<SafeArray>>(); }
  const SafeArray& array() const { return *held<std::unique_ptr<SafeArray>>(); }

  bool operator==(const Variant& other) const;  // same kind and same value, arrays deeply

 private:
  template <class T>
  const T& held() const {
    const T* x = std::get_if<T>(&v_);
    if (!x) throwTypeMismatch();
    return *x;
  }

  std::variant<std::monostate, NullTag, std::int16_t, std::int32_t, double, std::string, bool,
               DateTime, std::shared_ptr<Object>, std::unique_ptr<SafeArray>>
      v_;
};

// A multi-dimensional array of Variants. Dimensions are numbered from 1, as operators name
// them (the second dimension of a matrix holds its rows). Element (i1, i2, ...) is stored with
// the first index varying fastest.
class SafeArray {
 public:
  struct Bound {
    std::int32_t lower = 0;
    std::int32_t upper = -1;  // upper < lower: an empty dimension
    bool operator==(const Bound&) const = default;
  };

  // The most dimensions an array has, as on the host platform; more are a subscript error.
  static constexpr int kMaxDims = 60;

  SafeArray() = default;
  explicit SafeArray(std::vector<Bound> bounds);
  // With its elements, the first dimension varying fastest; as many as the bounds hold.
  SafeArray(std::vector<Bound> bounds, std::vector<Variant> elements);
  // Dimensions 0..n-1 each, e.g. matrix(15, 10) is columns 0..14 by rows 0..9.
  static SafeArray zeroBased(std::initializer_list<std::int32_t> counts);

  int dims() const { return static_cast<int>(bounds_.size()); }
  const std::vector<Bound>& bounds() const { return bounds_; }
  std::int32_t lbound(int dim = 1) const;
  std::int32_t ubound(int dim = 1) const;
  std::size_t size() const { return data_.size(); }

  // Out-of-range indices or the wrong number of them: error 9 (subscript out of range).
  Variant& at(std::initializer_list<std::int32_t> index);
  const Variant& at(std::initializer_list<std::int32_t> index) const;
  Variant& operator()(std::int32_t i) { return at({i}); }
  Variant& operator()(std::int32_t i, std::int32_t j) { return data_[offset(i, j)]; }
  const Variant& operator()(std::int32_t i) const { return at({i}); }
  const Variant& operator()(std::int32_t i, std::int32_t j) const { return data_[offset(i, j)]; }

  // Elements in storage order (first index fastest).
  std::vector<Variant>& elements() { return data_; }
  const std::vector<Variant>& elements() const { return data_; }

  bool operator==(const SafeArray&) const;

 private:
  std::size_t offset(std::initializer_list<std::int32_t> index) const;
  std::size_t offset(std::int32_t i, std::int32_t j) const;
  // How many elements the bounds hold; a subscript error for bounds no array may have.
  static std::size_t elementCount(const std::vector<Bound>& bounds);

  std::vector<Bound> bounds_;
  std::vector<Variant> data_;
};

// ---- Conversions -------------------------------------------------------------------------

// Text form: empty gives "", numbers use the locale's decimal separator, booleans "True" and
// "False", dates "YYYY-MM-DD hh:mm:ss", an object its default value. Null: error 94; an array
// or an object without default value: error 13.
std::string toText(const Variant& v);

// Numeric value: empty gives 0, booleans -1 and 0, a text must be a number by the locale's
// rules (text::parseLocaleNumber). Null: error 94; anything else that is not a number: 13.
double toNumber(const Variant& v);

// Whether toNumber would succeed (empty counts as numeric, null does not).
bool isNumeric(const Variant& v);

// Whole numbers as the run time rounds them: half to even; out of range is error 6.
std::int32_t toInt32(const Variant& v);
std::int16_t toInt16(const Variant& v);

// The value in the pattern "#0.00" (text::formatHundredths with the locale's separator): a
// number, or a text that is one by the locale's rules; any other text comes back unchanged,
// and null stays null, as the run time's Format does.
Variant formatHundredths(const Variant& v);

// Comparisons of a value with a number, as conditions in the system are written
// ("value > 0", "value = 10"). The value is taken as a number; a text that is not a number
// raises a type mismatch. A null value makes every comparison false.
bool numEq(const Variant& v, double n);
bool numNe(const Variant& v, double n);
bool numGt(const Variant& v, double n);
bool numGe(const Variant& v, double n);
bool numLt(const Variant& v, double n);
bool numLe(const Variant& v, double n);

// Text comparison ("value = \"S\""): the value is taken as text; null is never equal.
bool textEq(const Variant& v, std::string_view s);

// Name of the kind, for messages and tests.
std::string_view typeName(VarType t);

// A readable rendering of any value with its kind, for diagnostics: Long(5), String("a"),
// Null, Array(0..1, 0..2){...}.
std::string debugString(const Variant& v);

}  // namespace nfpa
