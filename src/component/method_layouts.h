// The column layouts a method's parameters use (db/matrices.h), as every description of the
// method table lists them: the text of `nfpa methods NAME` and the service's JSON and OpenAPI
// documents alike, so that they all show the same layouts in the same order.
#pragma once

#include <string>
#include <vector>

#include "component/nfpa.h"

namespace nfpa {

// The layouts the method's parameters use, each once, in parameter order, with a nested layout
// right after the one holding it.
std::vector<const matrix::Layout*> layoutsOf(const MethodDescription& method);

// One parameter's layout and the layouts nested in its columns, in the same order; empty for
// none.
std::vector<const matrix::Layout*> layoutsWithin(const matrix::Layout* layout);

// Who uses a layout in the method: the parameters laid out so, then every column of another of
// its layouts that holds it ("column 12 of the invoice matrix").
std::vector<std::string> usersOf(const MethodDescription& method, const matrix::Layout* layout);

}  // namespace nfpa
