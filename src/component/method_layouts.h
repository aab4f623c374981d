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

// A column's name as a message about line 2 writes it: its label, the line number and the
// layout's tail ("Marca - Linha2", "Nota Fiscal - Linha 2 "); empty for a column no message
// names.
std::string messageLabel(const matrix::Layout& layout, const matrix::Column& column);

// The same as a sentence of the column's description: " Named in messages as \"Marca -
// Linha2\" for line 2."; empty for a column no message names.
std::string messageLabelSentence(const matrix::Layout& layout, const matrix::Column& column);

// Who uses a layout in the method: the parameters laid out so, then every column of another of
// its layouts that holds it ("column 12 of the invoice matrix").
std::vector<std::string> usersOf(const MethodDescription& method, const matrix::Layout* layout);

}  // namespace nfpa
