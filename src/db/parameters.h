// System parameters and the booking's final-port flag.
//
// Rows of TAB_PARAMETRO_SISTEMA switch behaviour of the component: 2112 (recipient-quantity
// switch), 23023 (must be readable for a registration) and 3076 (minimum number of rows of the
// invoice matrix). These two queries are the only SELECTs the component writes itself.
#pragma once

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// The parameter's text in `value`; the empty text when there is no row. False only from the
// error trap.
[[nodiscard]] bool mConsulta_TAB_PARAMETRO_SISTEMA(const Variant& parameterId, const Context& ctx,
                                                   Variant& value, Variant& msg);

// The parameter's text in `value`, converted to the kind `value` already holds (a whole
// number receives the number); `value` is left as it was when there is no row. False only
// from the error trap, which has a form of its own.
[[nodiscard]] bool mBusca_Tab_Parametro_Sistema(const Context& ctx, const Variant& parameterId,
                                                Variant& value, Variant& msg);

// The booking's FLAG_PORTO, "N" when the procedure gives no row.
[[nodiscard]] bool mBusca_PORTO_FINAL(const Variant& bookingId, const Context& ctx, Variant& flag,
                                      Variant& msg);

}  // namespace nfpa::mNFPA
