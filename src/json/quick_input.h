// A call's JSON input read fast, for the hosts that take call after call as JSON text (the HTTP
// service, the C interface). The JSON library's reader, which readCallInput runs, builds the
// whole document before anything is decoded and takes most of a short call's time; simdjson
// reads the same text some thirty times faster.
//
// The quick reader gives exactly what callArguments(readCallInput(text)) gives, for input that
// is plainly a call: one object of known parameters, each given once, or the output of an
// earlier call. For anything else (malformed JSON, a NUL byte, an unknown name, a name repeated
// in any object, a value that is no Variant, a value nested too deep) it gives nothing, and the
// full reader, whose refusals name what is wrong, reads the text again. So a refusal never depends
// on which reader ran.
#pragma once

#include <optional>
#include <string_view>

#include "component/nfpa.h"
#include "json/call.h"

namespace nfpa::json {

std::optional<CallArguments> quickCallArguments(const MethodDescription& method,
                                                std::string_view text);

}  // namespace nfpa::json
