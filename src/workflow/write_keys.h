// What a registration may write, as the keys of its unit of work (drivers::WriteKeys), so that
// on a server registrations of different bookings, containers and invoices run side by side.
//
// Two registrations that may touch the same rows, or decide on the same rows, must share a key;
// the reference procedures decide on these alone:
//   booking       the booking's requests, transport documents and shipper/recipient pairs (the
//                 booking's limit), and a new document found again by its booking;
//   request       the request's container, seals, links and status (a request of another
//                 booking is refused before anything is written);
//   scheduling    the fractional-cargo scheduling's links, consignee and status;
//   container     one container per number, and one request per container and voyage;
//   party         one party per CPF/CNPJ for a new shipper or recipient;
//   invoice       an invoice number once per shipper across containers (one key per number,
//                 whoever the shipper: a number shared by two shippers only makes them wait);
//   stored ids    the stored invoices and transport documents a row names.
// Every other writer locks the whole database, so no key needs to name what they touch.
//
// A key is conservative: values the database takes as equal always give one key. Ids are keyed
// by the number their literal carries ("01" and "1" are one), texts with blanks, '.', '-' and '/'
// dropped, ASCII letters in capitals and every other byte outside printable ASCII as '?', so
// that the database's TRIM, UPPER and digit-only comparisons can never tell apart two values the
// keys do not.
#pragma once

#include <string_view>

#include "drivers/driver.h"
#include "platform/variant.h"
#include "validation/registration.h"

namespace nfpa::mNFPA {

// The key of `value` of kind `kind` (an id when `isId`, a text otherwise).
std::uint32_t writeKey(std::string_view kind, const Variant& value, bool isId);

// The keys of a cleaned registration, sorted, each once.
drivers::WriteKeys registrationKeys(const Registration& reg);

}  // namespace nfpa::mNFPA
