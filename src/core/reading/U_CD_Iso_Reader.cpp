#include "reading/U_CD_Iso_Reader.h"

namespace zavrin {

std::unique_ptr<TMedium_Reader> Open_Iso_Medium(std::unique_ptr<TByte_Source>, uint64_t) {
    return nullptr;
}

} // namespace zavrin
