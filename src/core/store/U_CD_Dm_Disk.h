#pragma once
// One disk's data module: its folder and file tables. The disk module cache finds a module by
// its Tag (the disk's id); a search makes private ones with a record filter on Files_T.

#include "store/U_CD_Dm.h"
#include "store/U_CD_Mem_Table.h"

#include <cstdint>
#include <functional>

namespace zavrin {

// What a folder record is with regard to archives (its "Archive" field): the members of an
// archive file on the medium are stored as a folder named like the archive (its root) with
// folders and files below it. A plain folder, as every folder of an older table, has none.
inline constexpr int32_t Archive_Inside = -1; // a folder below an archive's root
// The root's "Archive" is the ID of the archive's own file record (> 0), in the same folder.

// The root's "Archive_State": how the listing went, bit by bit (0: listed whole).
enum TArchive_State : int32_t {
    arc_Cut = 1,       // the listing stopped before the end (damaged, cut, or a bound reached)
    arc_Encrypted = 2, // some member, or the directory itself, is encrypted
    arc_Depth = 4,     // archives inside it were not listed: the depth allowed was reached
};

// One field of a stored table: its name, kind and string size.
struct TField_Schema {
    const char* Name;
    TFieldType Type;
    int Size = 0;
};

// The fields of a disk's folder and file tables, in stored order. The data module declares its
// fields from these, and the search reads the table files by them.
inline constexpr TField_Schema Folders_Schema[] = {
    {"ID", ftAutoInc},          {"Parent_ID", ftInteger},     {"Folder_Name", ftString, 255},
    {"Attr", ftInteger},        {"Folder_Date", ftDateTime},  {"Size", ftInteger},
    {"Sub_Folders", ftInteger}, {"Sub_Files", ftInteger},     {"Size_High", ftInteger},
    {"Archive", ftInteger},     {"Archive_State", ftInteger},
};
inline constexpr TField_Schema Files_Schema[] = {
    {"ID", ftAutoInc},         {"Folder_ID", ftInteger}, {"Name", ftString, 255},  {"Size", ftInteger},
    {"File_Date", ftDateTime}, {"Attr", ftInteger},      {"Size_High", ftInteger},
};

class TDm_Disk {
public:
    TDm_Disk();
    ~TDm_Disk();
    TDm_Disk(const TDm_Disk&) = delete;
    TDm_Disk& operator=(const TDm_Disk&) = delete;

    int32_t Tag = 0; // the disk's id

    TMem_Table Folders_T;
    TField* Folders_TID;
    TField* Folders_TParent_ID;
    TField* Folders_TFolder_Name;
    TField* Folders_TAttr;
    TField* Folders_TFolder_Date;
    TField* Folders_TSize;
    TField* Folders_TSub_Folders;
    TField* Folders_TSub_Files;
    TField* Folders_TSize_High;
    TField* Folders_TArchive; // see Archive_Inside and TArchive_State above
    TField* Folders_TArchive_State;

    TMem_Table Files_T;
    TField* Files_TID;
    TField* Files_TFolder_ID;
    TField* Files_TName;
    TField* Files_TSize;
    TField* Files_TFile_Date;
    TField* Files_TAttr;
    TField* Files_TSize_High;

    int64_t Folder_Size() const { return Read_Size64(Folders_TSize, Folders_TSize_High); }
    int64_t File_Size() const { return Read_Size64(Files_TSize, Files_TSize_High); }
    void Set_Folder_Size(int64_t value) { Write_Size64(Folders_TSize, Folders_TSize_High, value); }
    void Set_File_Size(int64_t value) { Write_Size64(Files_TSize, Files_TSize_High, value); }
};

} // namespace zavrin
