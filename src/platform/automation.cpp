/*
 * Finds a Dispatch object's methods by name without regard to case, checks the argument count, and
 * hands the call to the object's own invoke by dispatch identifier. Registered classes live in one
 * process-wide map under both identifiers, upper-cased and guarded by a mutex.
 */
#include "platform/automation.h"

#include <map>
#include <mutex>

#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa {

// A linear search in interface order: when two names differ only in case, the first one wins.
const MethodInfo& Dispatch::method(std::string_view name) const {
  for (const MethodInfo& m : methods())
    if (text::equalsIgnoreCase(m.name, name)) return m;
  throw Error(errc::kMethodNotSupported,
              "Object doesn't support this property or method: " + std::string(name));
}

int Dispatch::dispidOf(std::string_view name) const {
  return method(name).dispid;
}

Variant Dispatch::invoke(std::string_view name, std::span<Variant* const> args) {
  const MethodInfo& m = method(name);
  if (args.size() != m.parameters.size())
    throw Error(errc::kWrongArgumentCount,
                "Wrong number of arguments or invalid property assignment: " + m.name);
  return invoke(m.dispid, args);
}

// The pointers refer to the caller's elements, so whatever the method writes to its arguments
// lands in `args`.
Variant Dispatch::invoke(std::string_view name, std::vector<Variant>& args) {
  std::vector<Variant*> refs;
  for (Variant& a : args) refs.push_back(&a);
  return invoke(name, std::span<Variant* const>(refs));
}

namespace {
struct ClassRegistry {
  std::mutex mutex;
  std::map<std::string, ClassFactory> byKey;  // upper-case class id and program id
};
ClassRegistry& classes() {
  // Never freed, so the registry stays usable even while static objects are being destroyed.
  static ClassRegistry* r = new ClassRegistry;
  return *r;
}
}  // namespace

void registerClass(std::string classId, std::string progId, ClassFactory factory) {
  std::lock_guard lock(classes().mutex);
  // Copied here, because the next line moves the factory away.
  classes().byKey[text::toUpper(classId)] = factory;
  classes().byKey[text::toUpper(progId)] = std::move(factory);
}

void unregisterClass(std::string_view classId, std::string_view progId) {
  std::lock_guard lock(classes().mutex);
  classes().byKey.erase(text::toUpper(classId));
  classes().byKey.erase(text::toUpper(progId));
}

std::shared_ptr<Dispatch> createObject(std::string_view classIdOrProgId) {
  ClassFactory factory;
  {
    std::lock_guard lock(classes().mutex);
    auto it = classes().byKey.find(text::toUpper(classIdOrProgId));
    if (it != classes().byKey.end()) factory = it->second;
  }
  if (!factory)
    throw Error(errc::kCannotCreateObject,
                "ActiveX component can't create object: " + std::string(classIdOrProgId));
  // Called after the lock is released, so a factory may itself create or register classes without
  // deadlocking.
  return factory();
}

}  // namespace nfpa
