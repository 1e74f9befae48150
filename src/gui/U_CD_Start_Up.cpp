#include "U_CD_Start_Up.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Messages.h"
#include "store/U_CD_Dm_Disk_List.h"

#include "U_CD_FileIcons.h"

namespace zavrin {

bool Start_Up(const std::string& program_folder) {
    Init_Program_Folders(program_folder);
    Open_Settings(Join_Path(Program_Path, Settings_File_Name));
    Open_Lng_File(Read_Lng_File());
    // Without the catalogue folder nothing can be kept, so the program ends before any window.
    if (!Ensure_DB_Folder()) {
        Show_Error(Err_Text(err_Cant_Write_On_Disk));
        return false;
    }
    return true;
}

void Shut_Down() {
    Close_Catalogue();
    File_Icons().Clear();
    Close_Lng_File();
    Close_Settings();
}

} // namespace zavrin
