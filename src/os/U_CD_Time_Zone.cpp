#include "os/U_CD_Time_Zone.h"

#include <cstdlib>
#include <ctime>

namespace zavrin {

void Settle_Time_Zone() {
    // An empty or set TZ is the user's choice.
    if (std::getenv("TZ")) return;
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

} // namespace zavrin
