// Which rows of an item or vehicle matrix a save takes as stored already.
#pragma once

namespace nfpa::mNFPA {

// Those whose id (column 0) is above 0 (Kept), or none (Ignored: the rows of an invoice stored
// just now, whatever ids they carry).
enum class RowIds { Kept, Ignored };

}  // namespace nfpa::mNFPA
