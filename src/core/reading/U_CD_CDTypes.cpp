#include "reading/U_CD_CDTypes.h"

namespace zavrin {

const char* const CD_Type_Names[CD_Type_Count] = {"-", "?", "CD-R"};

std::string CD_Type_Name(int code) {
    if (code < 0 || code >= CD_Type_Count) return CD_Type_Names[CD_Type_Unknown];
    return CD_Type_Names[code];
}

} // namespace zavrin
