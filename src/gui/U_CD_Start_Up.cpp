#include "U_CD_Start_Up.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Messages.h"
#include "archive/U_CD_Archive.h"
#include "store/U_CD_Dm_Disk_List.h"

#include "U_CD_FileIcons.h"
#include "U_CD_Index_Update.h"
#include "U_CD_Lock.h"
#include "U_CD_ShellOp.h"

#include <chrono>
#include <memory>
#include <thread>

namespace zavrin {
namespace {

// Held for the whole run, so that the command-line tool leaves the catalogue alone meanwhile.
std::unique_ptr<TCatalogue_Lock> Catalogue_Lock;

// False, after telling the user, when the catalogue cannot be locked: running without the lock
// would let another writer's changes and ours overwrite each other.
bool Take_Catalogue_Lock() {
    std::string error;
    // The command-line tool holds the lock only for one command; wait that out.
    for (int attempt = 0; attempt < 50; ++attempt) {
        Catalogue_Lock = TCatalogue_Lock::Try_Acquire(DB_Path, &error);
        if (Catalogue_Lock) return true;
        if (!error.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string folder = Strip_Path_Delimiter(DB_Path);
    Show_Error(error.empty() ? "The catalogue " + folder +
                                   " is being changed by another program. Try again when it has finished."
                             : "The catalogue " + folder + " cannot be locked: " + error);
    return false;
}

} // namespace

bool Start_Up(const std::string& program_folder) {
    Settle_Program_Folders(program_folder, TUser_Folders::From_Environment());
    // An installed program makes its own folders on its first start; a portable one only DB.
    const bool have_folders = Ensure_DB_Folder();
    Open_Settings(Settings_File);
    Open_Lng_File(Read_Lng_File());
    // Without the catalogue folder nothing can be kept, so the program ends before any window.
    if (!have_folders) {
        Show_Error(Err_Text(err_Cant_Write_On_Disk));
        return false;
    }
    if (!Take_Catalogue_Lock()) return false;
    // A first start puts the default file-type boxes of the search into the settings, where the
    // user can change them. Settings that cannot be written still show the defaults.
    try {
        Write_Default_Standard_Search();
    } catch (const TIni_Write_Error&) {
    }
    // A restore killed halfway may have left its folders beside the catalogue.
    Recover_Catalogue_Folder();
    // Files taken out of images to be opened by another program, whose run has ended with ours.
    Remove_Stale_Run_Folders(Sys_Temp_Path);
    return true;
}

void Shut_Down() {
    Wait_For_Index_Updates();
    Close_Catalogue();
    File_Icons().Clear();
    Close_Lng_File();
    Close_Settings();
    Catalogue_Lock.reset();
}

} // namespace zavrin
