#pragma once
// Opening a table file whose fields are not known in advance: its descriptors declare the
// fields of a fresh table, which then loads the file. Used to inspect any catalogue file.

#include "store/U_CD_Mem_Table.h"

#include <string>
#include <vector>

namespace zavrin {

struct TTable_File_Descriptor {
    std::string Name;
    int Code = 0;          // the file's own kind code; -1 for a kind it does not name
    int Width = 0;         // value width in bytes
    std::string Kind_Name; // "ftString", ..., or "unknown"
};

struct TTable_File_Layout {
    bool Has_Header = false;
    std::vector<TTable_File_Descriptor> Descriptors;
};

// Reads the header and descriptors of a table file image. Stops quietly at damage.
TTable_File_Layout Read_Table_File_Layout(std::span<const uint8_t> image);

// Declares one field per known descriptor on the closed table, opens it and loads the file.
// False when the file cannot be read.
bool Open_Table_File(const std::string& path, TMem_Table& table, TTable_File_Layout& layout);

} // namespace zavrin
