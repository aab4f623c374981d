// The automation object registry: creating an object by its class identifier and calling its
// methods by name, as a front end or another component does. Hosts register the classes they
// serve (the installation step); creating an unregistered class is error 429.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace nfpa {

struct MethodInfo {
  int dispid = 0;  // dispatch identifier, 1-based in interface order
  std::string name;
  std::vector<std::string> parameters;
};

// An object whose methods can be called by name. Every argument is a Variant by reference.
class Dispatch : public Object {
 public:
  virtual const std::vector<MethodInfo>& methods() const = 0;
  virtual Variant invoke(int dispid, std::span<Variant* const> args) = 0;

  // Method names are matched without regard to case. An unknown name is error 438, a wrong
  // number of arguments error 450.
  int dispidOf(std::string_view name) const;
  const MethodInfo& method(std::string_view name) const;
  Variant invoke(std::string_view name, std::span<Variant* const> args);
  Variant invoke(std::string_view name, std::vector<Variant>& args);
};

using ClassFactory = std::function<std::shared_ptr<Dispatch>()>;

// A class is known by its class identifier (a GUID in braces) and by its program identifier;
// either creates it.
void registerClass(std::string classId, std::string progId, ClassFactory factory);
std::shared_ptr<Dispatch> createObject(std::string_view classIdOrProgId);
// Removes a class (both of its identifiers), as an uninstallation does; creating it afterwards
// is error 429.
void unregisterClass(std::string_view classId, std::string_view progId);

}  // namespace nfpa
