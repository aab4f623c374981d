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

// ---- Reading a connection string -----------------------------------------------------------
//
// One reader serves every use of a connection string: the values the engines read, the pairs
// handed on to a driver manager, and the passwords masked wherever the string or a message
// about it is shown. What it reads as one value is what is masked as one.

namespace {

// What a message or a log shows in place of a password.
constexpr std::string_view kMask = "***";

// Where a character of a value as read is written: [begin, end) of the text it was read from
// ("}}" is two characters written for one read).
struct Extent {
  std::size_t begin;
  std::size_t end;
};

// A value as read: its text with the braces or quotes around it taken off and its escapes
// undone, where each character of it is written, and where the value ends in what it was read
// from.
struct Value {
  std::string text;
  std::vector<Extent> from;
  std::size_t end = 0;

  void add(char c, std::size_t begin, std::size_t stop) {
    text += c;
    from.push_back({begin, stop});
  }
};

// Where a value that is neither braced nor quoted ends: at the ';' after it for a pair of the
// connection string, also at a blank for a setting inside another value (psqlODBC's pqopt={host=x
// password=y}).
enum class Bare { UpToSemicolon, UpToBlank };

bool isBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Reads the value written at `at` in `s`. A value that starts with '{' runs to the '}' that
// closes it, "}}" standing for a brace inside, as ODBC reads it; one that starts with a quote
// (' or ") runs to the same quote, the quote doubled or after a backslash standing for itself,
// as libpq and ADO read them. Either may hold ';' and blanks; one whose end is missing runs to
// the end of `s`. Whatever stands after the closing brace or quote, up to where a bare value
// would end, is read with the value (ODBC allows nothing there): no part of a password is left
// out. Blanks after a pair's value are not part of it.
Value readValue(std::string_view s, std::size_t at, Bare bare) {
  Value v;
  std::size_t i = at;
  std::size_t enclosed = 0;  // the characters read between the braces or quotes
  if (i < s.size() && (s[i] == '{' || s[i] == '\'' || s[i] == '"')) {
    const char open = s[i];
    const char close = open == '{' ? '}' : open;
    for (++i; i < s.size();) {
      if (open != '{' && s[i] == '\\' && i + 1 < s.size()) {
        v.add(s[i + 1], i, i + 2);
        i += 2;
      } else if (s[i] == close && i + 1 < s.size() && s[i + 1] == close) {
        v.add(close, i, i + 2);
        i += 2;
      } else if (s[i] == close) {
        ++i;
        break;
      } else {
        v.add(s[i], i, i + 1);
        ++i;
      }
    }
    enclosed = v.text.size();
  }
  for (; i < s.size() && s[i] != ';' && !(bare == Bare::UpToBlank && isBlank(s[i])); ++i)
    v.add(s[i], i, i + 1);
  v.end = i;
  while (v.text.size() > enclosed && v.text.back() == ' ') {
    v.text.pop_back();
    v.from.pop_back();
  }
  return v;
}

// One "key=value" pair of a connection string, as read.
struct Pair {
  std::string_view text;     // as written, without the ';' after it
  std::size_t offset = 0;    // where `text` starts in the connection string
  std::string_view key;      // trimmed; empty when the pair has no '='
  bool hasValue = false;     // whether it has '='
  std::size_t valueAt = 0;   // in the connection string: just after the '='
  std::string_view written;  // the value as written, trimmed (the whole pair without '=')
  Value value;               // the value as read (the pair as written, without '=')
};

std::vector<Pair> readPairs(std::string_view text) {
  std::vector<Pair> pairs;
  std::size_t at = 0;
  while (at < text.size()) {
    Pair p;
    p.offset = at;
    std::size_t i = at;
    while (i < text.size() && text[i] != '=' && text[i] != ';') ++i;
    if (i < text.size() && text[i] == '=') {
      p.hasValue = true;
      p.key = text::trim(text.substr(at, i - at));
      p.valueAt = i + 1;
      std::size_t start = p.valueAt;
      while (start < text.size() && text[start] == ' ') ++start;
      p.value = readValue(text, start, Bare::UpToSemicolon);
      i = p.value.end;
      p.written = text::trim(text.substr(start, i - start));
    } else {
      for (std::size_t c = at; c < i; ++c) p.value.add(text[c], c, c + 1);
      p.value.end = i;
      p.written = text.substr(at, i - at);
    }
    p.text = text.substr(at, i - at);
    pairs.push_back(std::move(p));
    at = i + 1;
  }
  return pairs;
}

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

// A secret inside a value: [begin, end) of the value, and the secret as its setting reads it
// (a quoted setting's text without its quotes; empty for a URI's password).
struct Found {
  std::size_t begin;
  std::size_t end;
  std::string read;
};

// The passwords inside a value that carries settings of its own (psqlODBC's pqopt={host=x
// password=y}, a driver's extra options, the Driver={X;PWD=y} a driver manager echoes): the
// value of every password setting (isPasswordKey) in it, and the password of every URI in it
// (postgresql://user:password@host/db).
std::vector<Found> secretsInside(std::string_view value) {
  std::vector<Found> found;
  for (std::size_t i = 0; i < value.size();) {
    if (!isWordCharacter(value[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < value.size() && isWordCharacter(value[j])) ++j;
    const std::string_view key = value.substr(i, j - i);
    while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
    if (j >= value.size() || value[j] != '=' || !isPasswordKey(key)) {
      i += key.size();
      continue;
    }
    ++j;
    while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
    Value setting = readValue(value, j, Bare::UpToBlank);
    found.push_back({j, setting.end, std::move(setting.text)});
    i = std::max(setting.end, j);
  }
  // A URI's user information runs from "://" to the last '@' before its path, query or
  // fragment; the password is what follows its first ':'.
  constexpr std::string_view kScheme = "://";
  for (std::size_t at = value.find(kScheme); at != std::string_view::npos;
       at = value.find(kScheme, at + kScheme.size())) {
    const std::size_t start = at + kScheme.size();
    std::size_t stop = start;
    while (stop < value.size() && !isBlank(value[stop]) &&
           std::string_view("/?#;").find(value[stop]) == std::string_view::npos)
      ++stop;
    const std::string_view authority = value.substr(start, stop - start);
    const std::size_t atSign = authority.rfind('@');
    const std::size_t colon = authority.find(':');
    if (atSign != std::string_view::npos && colon < atSign)
      found.push_back({start + colon + 1, start + atSign, {}});
  }
  return found;
}

// A secret of a connection string: where it is written, and every form a message may show it
// in (as written, as read).
struct Secret {
  std::size_t begin;
  std::size_t end;
  std::vector<std::string> forms;
};

std::vector<Secret> secretsOf(std::string_view text) {
  std::vector<Secret> secrets;
  for (const Pair& p : readPairs(text)) {
    if (p.hasValue && isPasswordKey(p.key)) {
      // The whole value, blanks around it included.
      secrets.push_back(
          {p.valueAt, p.offset + p.text.size(), {std::string(p.written), p.value.text}});
      continue;
    }
    const Value& v = p.value;
    for (Found& f : secretsInside(v.text)) {
      // An empty one (PWD= at the end) stands where the value's last character ends.
      const std::size_t begin = f.begin < v.from.size() ? v.from[f.begin].begin : v.from.back().end;
      const std::size_t end = f.end > f.begin ? v.from[f.end - 1].end : begin;
      Secret s{
          begin,
          end,
          {std::string(text.substr(begin, end - begin)), v.text.substr(f.begin, f.end - f.begin)}};
      if (!f.read.empty()) s.forms.push_back(std::move(f.read));
      secrets.push_back(std::move(s));
    }
  }
  return secrets;
}

}  // namespace

ConnectionString ConnectionString::parse(std::string_view text) {
  ConnectionString cs;
  cs.text_ = std::string(text);
  for (Pair& p : readPairs(text))
    if (p.hasValue && !p.key.empty()) cs.values_[std::string(p.key)] = std::move(p.value.text);
  return cs;
}

std::string connectionStringValue(std::string_view value) {
  const bool asItStands =
      value.find(';') == std::string_view::npos &&
      (value.empty() || (value.front() != '{' && value.front() != '\'' && value.front() != '"' &&
                         value.front() != ' ' && value.back() != ' '));
  if (asItStands) return std::string(value);
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') quoted += c;  // doubled
    quoted += c;
  }
  return quoted + '"';
}

std::string sqliteConnectionString(std::string_view file) {
  return "Provider=SQLite;Data Source=" + connectionStringValue(file);
}

std::vector<std::string_view> splitConnectionPairs(std::string_view text) {
  std::vector<std::string_view> pairs;
  for (const Pair& p : readPairs(text)) pairs.push_back(p.text);
  return pairs;
}

std::string connectionStringWithout(std::string_view text,
                                    std::initializer_list<std::string_view> keys) {
  std::string out;
  for (const Pair& p : readPairs(text)) {
    if (text::trim(p.text).empty() ||
        std::any_of(keys.begin(), keys.end(), [&](std::string_view k) {
          return p.hasValue && text::equalsIgnoreCase(p.key, k);
        }))
      continue;
    out.append(p.text);
    out += ';';
  }
  return out;
}

std::string redactedConnectionString(std::string_view text) {
  std::vector<Secret> secrets = secretsOf(text);
  std::sort(secrets.begin(), secrets.end(),
            [](const Secret& a, const Secret& b) { return a.begin < b.begin; });
  std::string out;
  std::size_t copied = 0;  // what of `text` is in `out`, or masked
  for (const Secret& s : secrets) {
    if (s.begin < copied) {  // inside one masked already (a URI in a password setting)
      copied = std::max(copied, s.end);
      continue;
    }
    out.append(text.substr(copied, s.begin - copied));
    out += kMask;
    copied = s.end;
  }
  out.append(text.substr(copied));
  return out;
}

std::string redactedMessage(std::string_view message, std::string_view connectionString) {
  std::vector<std::string> forms;
  for (Secret& s : secretsOf(connectionString))
    for (std::string& form : s.forms)
      if (!form.empty()) forms.push_back(std::move(form));
  if (forms.empty()) return std::string(message);
  // The longest first, so that a secret is masked whole rather than a shorter one inside it.
  std::sort(forms.begin(), forms.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  // One pass over the message: what replaced a secret is never searched again, so a secret
  // found inside the mask ("*") is masked once.
  std::string out;
  for (std::size_t i = 0; i < message.size();) {
    const auto form = std::find_if(forms.begin(), forms.end(), [&](const std::string& f) {
      return message.substr(i, f.size()) == f;
    });
    if (form == forms.end()) {
      out += message[i++];
    } else {
      out += kMask;
      i += form->size();
    }
  }
  return out;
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
  try {
    TraceObserver* everywhere = processObserver.load(std::memory_order_acquire);
    if (observer_) observer_->received(commandText);
    if (everywhere) everywhere->received(commandText);
    return doExecute(commandText, known);
  } catch (const ConflictError&) {
    conflicted_ = true;
    throw;
  }
}

Answer Session::callProcedure(std::string_view name,
                              const std::vector<TypedParameter>& parameters) {
  if (commandHook) commandHook();
  try {
    TraceObserver* everywhere = processObserver.load(std::memory_order_acquire);
    if (observer_ || everywhere) {
      const std::string traced = procedureTraceText(name, parameters);
      if (observer_) observer_->received(traced);
      if (everywhere) everywhere->received(traced);
    }
    return doCallProcedure(name, parameters);
  } catch (const ConflictError&) {
    conflicted_ = true;
    throw;
  }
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

namespace {

std::unique_ptr<Session> open(std::string_view connectionString) {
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

}  // namespace

std::unique_ptr<Session> connect(std::string_view connectionString) {
  try {
    return open(connectionString);
  } catch (const Error& e) {
    // What an engine says, and a driver manager's words inside it, may show any value of the
    // string as it read it: "Can't open lib 'X;PWD=y'" for Driver={X;PWD=y}.
    throw Error(e.number(), redactedMessage(e.what(), connectionString));
  }
}

}  // namespace nfpa::drivers
