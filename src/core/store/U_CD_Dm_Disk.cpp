#include "store/U_CD_Dm_Disk.h"

namespace zavrin {

TDm_Disk::TDm_Disk() {
    Folders_TID = Folders_T.Add_Field("ID", ftAutoInc);
    Folders_TParent_ID = Folders_T.Add_Field("Parent_ID", ftInteger);
    Folders_TFolder_Name = Folders_T.Add_Field("Folder_Name", ftString, 255);
    Folders_TAttr = Folders_T.Add_Field("Attr", ftInteger);
    Folders_TFolder_Date = Folders_T.Add_Field("Folder_Date", ftDateTime);
    Folders_TSize = Folders_T.Add_Field("Size", ftInteger);
    Folders_TSub_Folders = Folders_T.Add_Field("Sub_Folders", ftInteger);
    Folders_TSub_Files = Folders_T.Add_Field("Sub_Files", ftInteger);
    Folders_TSize_High = Folders_T.Add_Field("Size_High", ftInteger);

    Files_TID = Files_T.Add_Field("ID", ftAutoInc);
    Files_TFolder_ID = Files_T.Add_Field("Folder_ID", ftInteger);
    Files_TName = Files_T.Add_Field("Name", ftString, 255);
    Files_TSize = Files_T.Add_Field("Size", ftInteger);
    Files_TFile_Date = Files_T.Add_Field("File_Date", ftDateTime);
    Files_TAttr = Files_T.Add_Field("Attr", ftInteger);
    Files_TSize_High = Files_T.Add_Field("Size_High", ftInteger);
}

TDm_Disk::~TDm_Disk() {
    Files_T.Close();
    Folders_T.Close();
}

void TDm_Disk::Install_Search_Filter() {
    if (!Search_Filter) {
        Files_T.SetOnFilterRecord(nullptr);
        return;
    }
    Files_T.SetOnFilterRecord([this](TMem_Table&, bool& accept) { accept = Search_Filter(*this); });
}

} // namespace zavrin
