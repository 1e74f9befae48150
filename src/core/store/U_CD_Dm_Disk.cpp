/*
 * Builds a disk's two in-memory tables from the shared field schemas and closes them on
 * destruction. The constructor only declares fields; callers open the tables afterwards, before
 * loading or filling them.
 */
#include "store/U_CD_Dm_Disk.h"

#include <iterator>

namespace zavrin {

TDm_Disk::TDm_Disk() {
    TField** folders[] = {&Folders_TID,          &Folders_TParent_ID,    &Folders_TFolder_Name,
                          &Folders_TAttr,        &Folders_TFolder_Date,  &Folders_TSize,
                          &Folders_TSub_Folders, &Folders_TSub_Files,    &Folders_TSize_High,
                          &Folders_TArchive,     &Folders_TArchive_State};
    // Pointers and schema entries are paired by position alone: folders[3] is &Folders_TAttr and
    // gets "Attr". The assert catches a differing count, not a swapped order.
    static_assert(std::size(folders) == std::size(Folders_Schema));
    for (size_t i = 0; i < std::size(folders); ++i)
        *folders[i] =
            Folders_T.Add_Field(Folders_Schema[i].Name, Folders_Schema[i].Type, Folders_Schema[i].Size);

    TField** files[] = {&Files_TID,        &Files_TFolder_ID, &Files_TName,     &Files_TSize,
                        &Files_TFile_Date, &Files_TAttr,      &Files_TSize_High};
    static_assert(std::size(files) == std::size(Files_Schema));
    for (size_t i = 0; i < std::size(files); ++i)
        *files[i] = Files_T.Add_Field(Files_Schema[i].Name, Files_Schema[i].Type, Files_Schema[i].Size);
}

TDm_Disk::~TDm_Disk() {
    Files_T.Close();
    Folders_T.Close();
}

} // namespace zavrin
