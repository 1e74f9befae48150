/*
 * Sets up the field layouts of the catalogue's group, disk and scratch tables and converts 64-bit
 * sizes to and from pairs of 32-bit fields. The constructor keeps the pointer that each Add_Field
 * returns, and the size accessors of TDM work through these pointers. It also hooks the handler
 * that fills in the first values of a new group.
 */
#include "store/U_CD_Dm.h"

#include "app/U_CD_DateTime.h"

namespace zavrin {

// Both halves are read as unsigned, or a low half with its top bit set would come out negative and
// spoil the high half: low -2147483648 with high 0 reads as 2147483648.
int64_t Read_Size64(const TField* low, const TField* high) {
    const uint64_t lo = static_cast<uint32_t>(low->AsInteger());
    const uint64_t hi = high ? static_cast<uint32_t>(high->AsInteger()) : 0;
    return static_cast<int64_t>((hi << 32) | lo);
}

// 5000000000 is stored as low 705032704 and high 1. With a null high field the upper 32 bits are
// dropped, so only values below 4 GiB survive.
void Write_Size64(TField* low, TField* high, int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    low->SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    if (high) high->SetAsInteger(static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
}

TDM::TDM() {
    Heading_TId = Heading_T.Add_Field("Id", ftAutoInc);
    Heading_TName = Heading_T.Add_Field("Name", ftString, 50);
    Heading_TCreate_Date = Heading_T.Add_Field("Create_Date", ftDateTime);
    Heading_TDisk_Count = Heading_T.Add_Field("Disk_Count", ftInteger);
    Heading_TDisks_Size = Heading_T.Add_Field("Disks_Size", ftFloat);
    Heading_TParent = Heading_T.Add_Field("Parent", ftInteger);
    // The handler captures this, so the object must stay at its address; the deleted copy
    // operations also rule out moving it.
    Heading_T.AfterInsert = [this](TMem_Table& table) { Heading_TAfterInsert(table); };

    CD_TId = CD_T.Add_Field("Id", ftAutoInc);
    CD_TVolume_Label = CD_T.Add_Field("Volume_Label", ftString, 20);
    CD_TName = CD_T.Add_Field("Name", ftString, 255);
    CD_THeading_ID = CD_T.Add_Field("Heading_ID", ftInteger);
    CD_TCD_SN = CD_T.Add_Field("CD_SN", ftInteger);
    CD_TFile_System = CD_T.Add_Field("File_System", ftString, 8);
    CD_TDescript = CD_T.Add_Field("Descript", ftMemo);
    CD_TLoading_Date = CD_T.Add_Field("Loading_Date", ftDate);
    CD_TUsed_Size = CD_T.Add_Field("Used_Size", ftInteger);
    CD_TFree_Space = CD_T.Add_Field("Free_Space", ftInteger);
    CD_TFoldersCount = CD_T.Add_Field("FoldersCount", ftInteger);
    CD_TCDType = CD_T.Add_Field("CDType", ftInteger);
    // These are the upper halves of Used_Size and Free_Space. Both halves must be written
    // together, as Set_CD_Used_Size and Set_CD_Free_Space do, or a stale upper half would distort
    // the size.
    CD_TUsed_Size_High = CD_T.Add_Field("Used_Size_High", ftInteger);
    CD_TFree_Space_High = CD_T.Add_Field("Free_Space_High", ftInteger);

    Sort_Folders_TId = Sort_Folders_T.Add_Field("Id", ftInteger);
    Sort_Folders_TName = Sort_Folders_T.Add_Field("Name", ftString, 255);
    Sort_Folders_TSize = Sort_Folders_T.Add_Field("Size", ftFloat);
    Sort_Folders_TDate = Sort_Folders_T.Add_Field("Date", ftDateTime);
    Sort_Folders_TIdx = Sort_Folders_T.Add_Field("Idx", ftInteger);

    Sort_Files_TId = Sort_Files_T.Add_Field("Id", ftInteger);
    Sort_Files_TName = Sort_Files_T.Add_Field("Name", ftString, 255);
    Sort_Files_TSize = Sort_Files_T.Add_Field("Size", ftFloat);
    Sort_Files_TDate = Sort_Files_T.Add_Field("Date", ftDateTime);
    Sort_Files_TIdx = Sort_Files_T.Add_Field("Idx", ftInteger);
    Sort_Files_TExt = Sort_Files_T.Add_Field("Ext", ftString, 255);
}

// The table argument is not needed, because the handler is attached to Heading_T alone and writes
// through that table's own fields.
void TDM::Heading_TAfterInsert(TMem_Table&) {
    Heading_TCreate_Date->SetAsDateTime(Now());
    Heading_TParent->SetAsInteger(0);
}

} // namespace zavrin
