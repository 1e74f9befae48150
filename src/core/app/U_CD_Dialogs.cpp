/*
 * Holds the one process-wide dialog object the core asks through; until another is set, a silent
 * one answers No, shows nothing and cancels input. Set_User_Dialogs takes no ownership, so the
 * object must outlive its use.
 */
#include "app/U_CD_Dialogs.h"

namespace zavrin {
namespace {

class TSilent_Dialogs final : public TUser_Dialogs {
public:
    bool Confirm_Box(const std::string&, const std::string&, bool) override { return false; }
    void Show_Info(const std::string&) override {}
    void Show_Error(const std::string&) override {}
    std::optional<std::string> Input_Box(const std::string&, const std::string&,
                                         const std::string&) override {
        return std::nullopt;
    }
};

TSilent_Dialogs Silent;
TUser_Dialogs* Current = &Silent;

} // namespace

TUser_Dialogs& User_Dialogs() {
    return *Current;
}
void Set_User_Dialogs(TUser_Dialogs* dialogs) {
    Current = dialogs ? dialogs : &Silent;
}

} // namespace zavrin
