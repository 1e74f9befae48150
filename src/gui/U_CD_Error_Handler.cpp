/*
 * Turns an exception into an error box and a false result; a std::exception shows its own text,
 * others a general one.
 */
#include "U_CD_Error_Handler.h"

#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Messages.h"

#include <exception>

namespace zavrin {

bool Run_Command(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        Show_Error(e.what());
    } catch (...) {
        Show_Error(Cap_Text(cap_Unknown_Error));
    }
    return false;
}

} // namespace zavrin
