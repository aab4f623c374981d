// The error log writer: one row in LOG_MSG per logged failure.
//
// It is the only place where the component writes SQL of its own besides the two system
// parameter queries, and the only place where the dialect matters. It never disturbs its
// caller: it returns nothing and ignores every error of its own.
#pragma once

#include <string>

#include "platform/variant.h"

namespace nfpa {

// dialect, connection, user id, message type (callers pass 1) and the text to log.
void gGrava_Log_Msg(const Variant& dialect, const Variant& connection, const Variant& user,
                    const Variant& messageType, const Variant& text);

// Sends one log insert the writer built on the connection, ignoring every error.
void sendLogCommand(const Variant& connection, const std::string& command) noexcept;

}  // namespace nfpa
