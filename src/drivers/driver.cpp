#include "drivers/driver.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <charconv>
#include <mutex>
#include <utility>

#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa::drivers {

bool ConnectionString::Less::operator()(const std::string& a, const std::string& b) const {
  return text::toUpper(a) < text::toUpper(b);
}

ConnectionString ConnectionString::parse(std::string_view text) {
  ConnectionString cs;
  cs.text_ = std::string(text);
  for (std::string_view pair : text::splitList(text, ';')) {
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(text::trim(pair.substr(0, eq)));
    if (!key.empty()) cs.values_[key] = std::string(text::trim(pair.substr(eq + 1)));
  }
  return cs;
}

std::optional<std::string> ConnectionString::get(std::string_view key) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

long ConnectionString::wholeNumber(std::string_view key, long fallback, long maximum,
                                   std::string_view unit, std::string_view zeroMeans) const {
  const std::optional<std::string> given = get(key);
  if (!given) return fallback;
  long value = 0;
  const char* end = given->data() + given->size();
  const auto [stop, ec] = std::from_chars(given->data(), end, value);
  if (ec != std::errc() || stop != end || value < 0 || value > maximum)
    throwDatabaseError(
        fmt::format("{} is a whole number of {} from 0{} to {}, not \"{}\"", key, unit,
                    zeroMeans.empty() ? "" : " (" + std::string(zeroMeans) + ")", maximum, *given));
  return value;
}

// The engine of every folder of src/drivers/, defined in a source that the build generates
// (cmake/engines.cmake).
std::vector<Engine> builtInEngines();

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, Factory> factories;  // key: upper-case provider
  std::map<std::string, std::string> names;  // the provider as its engine spells it, by key
};

Registry& registry() {
  static Registry* r = [] {
    auto* reg = new Registry;
    for (Engine& e : builtInEngines()) {
      reg->names[text::toUpper(e.provider)] = e.provider;
      reg->factories[text::toUpper(e.provider)] = std::move(e.open);
    }
    return reg;
  }();
  return *r;
}

}  // namespace

namespace {
// The observer of every session of the process (TraceScope). Every command of every session
// reads it and almost always finds none: an atomic pointer needs neither lock nor copy.
std::atomic<TraceObserver*> processObserver{nullptr};
}  // namespace

namespace {
// The command hook of this thread: almost always none, which costs every command one test.
thread_local CommandHook commandHook = nullptr;
}  // namespace

void setCommandHook(CommandHook hook) {
  commandHook = hook;
}

WithoutCommandHook::WithoutCommandHook() : withdrawn_(std::exchange(commandHook, nullptr)) {}

WithoutCommandHook::~WithoutCommandHook() {
  commandHook = withdrawn_;
}

Answer Session::execute(std::string_view commandText, const KnownCall* known) {
  if (commandHook) commandHook();
  TraceObserver* everywhere = processObserver.load(std::memory_order_acquire);
  if (observer_) observer_->received(commandText);
  if (everywhere) everywhere->received(commandText);
  return doExecute(commandText, known);
}

Answer Session::callProcedure(std::string_view name,
                              const std::vector<TypedParameter>& parameters) {
  if (commandHook) commandHook();
  TraceObserver* everywhere = processObserver.load(std::memory_order_acquire);
  if (observer_ || everywhere) {
    const std::string traced = procedureTraceText(name, parameters);
    if (observer_) observer_->received(traced);
    if (everywhere) everywhere->received(traced);
  }
  return doCallProcedure(name, parameters);
}

void Session::sending(std::string_view text) const {
  if (observer_) observer_->sent(text);
  if (TraceObserver* everywhere = processObserver.load(std::memory_order_acquire))
    everywhere->sent(text);
}

namespace {

class ReceivedFunction final : public TraceObserver {
 public:
  explicit ReceivedFunction(std::function<void(std::string_view)> f) : f_(std::move(f)) {}
  void received(std::string_view command) override { f_(command); }

 private:
  std::function<void(std::string_view)> f_;
};

}  // namespace

TraceScope::TraceScope(TraceObserver& observer)
    : observer_(&observer), outer_(processObserver.exchange(&observer)) {}

TraceScope::TraceScope(std::function<void(std::string_view)> received)
    : own_(std::make_unique<ReceivedFunction>(std::move(received))),
      observer_(own_.get()),
      outer_(processObserver.exchange(observer_)) {}

TraceScope::~TraceScope() {
  // Scopes end in the reverse order of their beginning, as the blocks that hold them do.
  [[maybe_unused]] TraceObserver* ending = processObserver.exchange(outer_);
  assert(ending == observer_);
}

std::vector<std::string_view> splitConnectionPairs(std::string_view text) {
  std::vector<std::string_view> pairs;
  std::size_t start = 0;
  bool braced = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (braced) {
      if (c == '}' && i + 1 < text.size() && text[i + 1] == '}')
        ++i;  // "}}" is a brace inside the value
      else if (c == '}')
        braced = false;
    } else if (c == '{' && text::trim(text.substr(start, i - start)).ends_with('=')) {
      braced = true;
    } else if (c == ';') {
      pairs.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) pairs.push_back(text.substr(start));
  return pairs;
}

std::string_view connectionKey(std::string_view pair) {
  return text::trim(pair.substr(0, std::min(pair.find('='), pair.size())));
}

std::string connectionStringWithout(std::string_view text,
                                    std::initializer_list<std::string_view> keys) {
  std::string out;
  for (std::string_view pair : splitConnectionPairs(text)) {
    const std::string_view key = connectionKey(pair);
    if (text::trim(pair).empty() || std::any_of(keys.begin(), keys.end(), [&](std::string_view k) {
          return text::equalsIgnoreCase(key, k);
        }))
      continue;
    out.append(pair);
    out += ';';
  }
  return out;
}

namespace {

// PWD, or a key that ends with "password" (Password, sslpassword): any case.
bool isPasswordKey(std::string_view key) {
  constexpr std::string_view kPassword = "password";
  return text::equalsIgnoreCase(key, "PWD") ||
         (key.size() >= kPassword.size() &&
          text::equalsIgnoreCase(key.substr(key.size() - kPassword.size()), kPassword));
}

bool isWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Where the value that starts at `at` ends: a quoted value ('...' with backslash escapes, as
// libpq reads them, or "..."), a braced one ("}}" a brace inside), or a bare word, which ends
// at a blank, ';' or the '}' that closes the value around it.
std::size_t endOfValue(std::string_view s, std::size_t at) {
  if (at >= s.size()) return at;
  const char open = s[at];
  if (open == '\'' || open == '"') {
    for (std::size_t i = at + 1; i < s.size(); ++i) {
      if (open == '\'' && s[i] == '\\')
        ++i;
      else if (s[i] == open)
        return i + 1;
    }
    return s.size();
  }
  if (open == '{') {
    for (std::size_t i = at + 1; i < s.size(); ++i) {
      if (s[i] == '}' && i + 1 < s.size() && s[i + 1] == '}')
        ++i;
      else if (s[i] == '}')
        return i + 1;
    }
    return s.size();
  }
  std::size_t i = at;
  while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != ';' &&
         s[i] != '}')
    ++i;
  return i;
}

// A value that carries settings of its own (psqlODBC's pqopt={host=x password=y}, a driver's
// extra options) with the value of every password setting in it (isPasswordKey) replaced by
// "***".
std::string withNestedPasswordsMasked(std::string_view value) {
  std::string out;
  std::size_t i = 0;
  while (i < value.size()) {
    if (!isWordCharacter(value[i])) {
      out += value[i++];
      continue;
    }
    std::size_t j = i;
    while (j < value.size() && isWordCharacter(value[j])) ++j;
    const std::string_view key = value.substr(i, j - i);
    while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
    if (j >= value.size() || value[j] != '=' || !isPasswordKey(key)) {
      out.append(key);
      i += key.size();
      continue;
    }
    ++j;
    while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
    out.append(value.substr(i, j - i));
    out += "***";
    i = endOfValue(value, j);
  }
  return out;
}

}  // namespace

std::string redactedConnectionString(std::string_view text) {
  std::string out;
  bool first = true;
  for (std::string_view pair : splitConnectionPairs(text)) {
    if (!first) out += ';';
    first = false;
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      out += withNestedPasswordsMasked(pair);
    } else if (isPasswordKey(connectionKey(pair))) {
      out.append(pair.substr(0, eq + 1));
      out += "***";
    } else {
      out.append(pair.substr(0, eq + 1));
      out += withNestedPasswordsMasked(pair.substr(eq + 1));
    }
  }
  if (text.ends_with(';')) out += ';';
  return out;
}

namespace {

std::string literalForTrace(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      return "null";
    case VarType::Text:
      return text::quoted(v.str());
    case VarType::Double:
      return text::formatNumber(v.dbl(), '.');
    default:
      return toText(v);
  }
}

}  // namespace

std::string procedureTraceText(std::string_view name,
                               const std::vector<TypedParameter>& parameters) {
  std::string traced = "{call ";
  traced += name;
  traced += '(';
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (i) traced += ", ";
    traced += parameters[i].name + "=" + literalForTrace(parameters[i].value);
  }
  return traced + ")}";
}

void registerDriver(std::string provider, Factory factory) {
  std::lock_guard lock(registry().mutex);
  registry().names[text::toUpper(provider)] = provider;
  registry().factories[text::toUpper(provider)] = std::move(factory);
}

std::unique_ptr<Session> connect(std::string_view connectionString) {
  ConnectionString cs = ConnectionString::parse(connectionString);
  auto provider = cs.get("Provider");
  if (!provider || provider->empty())
    throwDatabaseError("Connection string names no Provider: \"" +
                       redactedConnectionString(connectionString) + "\"");
  Factory factory;
  {
    std::lock_guard lock(registry().mutex);
    auto it = registry().factories.find(text::toUpper(*provider));
    if (it == registry().factories.end()) {
      std::string known;
      for (const auto& [key, name] : registry().names) known += (known.empty() ? "" : ", ") + name;
      throwDatabaseError("Provider cannot be found. It may not be properly installed: " +
                         *provider + " (the providers are " + known + ")");
    }
    factory = it->second;
  }
  return factory(cs);
}

}  // namespace nfpa::drivers
