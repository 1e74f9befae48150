#pragma once
// A file of a medium as random-access bytes, for readers that need to seek in it (an archive's
// directory at its end). A local file is read at offsets; a file of a source that can only read
// from the start (an image read from its sectors) is read forward, and opened again for a read
// before the position reached.

#include "os/U_CD_File_IO.h"
#include "reading/U_CD_Copy_Source.h"

#include <functional>
#include <memory>
#include <string>

namespace zavrin {

// Opens the file again from its start; null with error set when it cannot.
using TOpen_Source_File = std::function<std::unique_ptr<TSource_File>(std::string& error)>;

// The bytes of the file that open opens, size bytes long (as its medium lists it: a read past
// what the file really holds fails). Null with error set when it cannot be opened.
std::unique_ptr<TByte_Source> Source_File_Bytes(TOpen_Source_File open, uint64_t size, std::string& error);

// The bytes of a file entry of folder; the folder must outlive them.
std::unique_ptr<TByte_Source> Source_Entry_Bytes(TSource_Folder& folder, const TSource_Entry& entry,
                                                 std::string& error);

} // namespace zavrin
