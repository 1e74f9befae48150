#pragma once
// The catalogue's data module: the group table, the disk table and the two scratch tables with
// which the file list is sorted. One instance lives for the whole run.

#include "store/U_CD_Mem_Table.h"

#include <cstdint>
#include <string>

namespace zavrin {

// A disk's attributes, passed between the disk dialogs, the scan and the group and disk
// operations. Sizes are 64-bit here; the tables keep them as low/high halves.
struct T_Disk_Params {
    std::string Volume_Label; // at most 20 characters
    std::string Name;
    std::string Path;
    int32_t Heading_ID = 0;
    int32_t CD_SN = 0;
    std::string File_System; // at most 5 characters
    std::string Descript;
    double Loading_Date = 0;
    int64_t Used_Size = 0;
    int64_t Free_Space = 0;
    uint8_t CDType = 0;
    int32_t Id = -1;
    int32_t FoldersCount = 0;
};

// A group's figures for display.
struct THeading_Info {
    std::string Name;
    double Create_Date = 0;
    int32_t Disk_Count = 0;
    double Disks_Size = 0;
};

// A full 64-bit size from a low field and its high field (null high reads as 0).
int64_t Read_Size64(const TField* low, const TField* high);
// Writes the low 32 bits to low and the high 32 bits to high (the table must be editing).
void Write_Size64(TField* low, TField* high, int64_t value);

class TDM {
public:
    TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Groups.
    TMem_Table Heading_T;
    TField* Heading_TId;
    TField* Heading_TName;
    TField* Heading_TCreate_Date;
    TField* Heading_TDisk_Count;
    TField* Heading_TDisks_Size;
    TField* Heading_TParent;

    // Disks.
    TMem_Table CD_T;
    TField* CD_TId;
    TField* CD_TVolume_Label;
    TField* CD_TName;
    TField* CD_THeading_ID;
    TField* CD_TCD_SN;
    TField* CD_TFile_System;
    TField* CD_TDescript;
    TField* CD_TLoading_Date;
    TField* CD_TUsed_Size;
    TField* CD_TFree_Space;
    TField* CD_TFoldersCount;
    TField* CD_TCDType;
    TField* CD_TUsed_Size_High;
    TField* CD_TFree_Space_High;

    // Scratch tables of the file list. They are never stored, so their Size is a float that holds
    // a full 64-bit size and sorts sizes of 2 GiB and more correctly.
    TMem_Table Sort_Folders_T;
    TField* Sort_Folders_TId;
    TField* Sort_Folders_TName;
    TField* Sort_Folders_TSize;
    TField* Sort_Folders_TDate;
    TField* Sort_Folders_TIdx;

    TMem_Table Sort_Files_T;
    TField* Sort_Files_TId;
    TField* Sort_Files_TName;
    TField* Sort_Files_TSize;
    TField* Sort_Files_TDate;
    TField* Sort_Files_TIdx;
    TField* Sort_Files_TExt;

    // Sets Create_Date to now and Parent to 0 on every new group.
    void Heading_TAfterInsert(TMem_Table& table);

    int64_t CD_Used_Size() const { return Read_Size64(CD_TUsed_Size, CD_TUsed_Size_High); }
    int64_t CD_Free_Space() const { return Read_Size64(CD_TFree_Space, CD_TFree_Space_High); }
    void Set_CD_Used_Size(int64_t value) { Write_Size64(CD_TUsed_Size, CD_TUsed_Size_High, value); }
    void Set_CD_Free_Space(int64_t value) { Write_Size64(CD_TFree_Space, CD_TFree_Space_High, value); }
};

} // namespace zavrin
