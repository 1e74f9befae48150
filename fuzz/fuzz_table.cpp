// The table file loader: any bytes load as a table of the catalogue's fields, or part of one;
// as a checksum table they are taken whole against the files just loaded, or refused.
#include "store/U_CD_Dm.h"
#include "store/U_CD_Dm_Disk.h"
#include "store/U_CD_Hash_Table.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zavrin::TDm_Disk module;
    const std::span<const uint8_t> bytes(data, size);
    module.Folders_T.LoadFromStream(bytes);
    module.Files_T.LoadFromStream(bytes);
    // Reading every value is where a bad length or date would show.
    for (int pos = 0, n = module.Files_T.Storage_Count(); pos < n; ++pos) {
        module.Files_T.String_At(module.Files_TName, pos);
        module.Files_T.DateTime_At(module.Files_TFile_Date, pos);
    }
    zavrin::THash_Table hashes;
    if (zavrin::Read_Hash_Table(bytes, module, hashes).empty())
        for (const zavrin::THash_Entry& e : hashes.Entries) hashes.Find(e.File_Id);
    return 0;
}
