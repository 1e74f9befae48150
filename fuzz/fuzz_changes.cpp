// The comparison of a disk's stored tables with a new reading, and the export of them, over any
// tables the loader takes: four table images cut from the input (each after a 2-byte length, the
// last one the rest), the stored folders and files and the new ones. Paths, matching and the
// rows written must hold whatever parents, ids and names the tables carry; the export is valid
// UTF-8 always.
#include "report/U_CD_Export.h"
#include "store/U_CD_Disk_Changes.h"
#include "store/U_CD_Dm_Disk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

std::span<const uint8_t> Take(const uint8_t*& data, size_t& size, bool last) {
    size_t n = size;
    if (!last) {
        if (size < 2) return {};
        n = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
        data += 2, size -= 2;
    }
    std::span<const uint8_t> part(data, n);
    data += n, size -= n;
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavrin::TDm_Disk stored, scanned;
    for (zavrin::TDm_Disk* m : {&stored, &scanned}) {
        m->Folders_T.Open();
        m->Files_T.Open();
        m->Folders_T.LoadFromStream(Take(data, size, false));
        m->Files_T.LoadFromStream(Take(data, size, m == &scanned));
    }
    const zavrin::TDisk_Changes changes = zavrin::Compare_Disk_Tables(stored, scanned);
    if (changes.Kept_Files.size() > size_t(scanned.Files_T.Storage_Count())) std::abort();
    for (auto format : {zavrin::TExport_Format::Csv, zavrin::TExport_Format::Json}) {
        std::string out;
        zavrin::TExport_Writer writer(format, [&](std::string_view bytes) { out.append(bytes); });
        zavrin::Export_Disk_Tables({1, "disk", 1, "group"}, scanned, writer);
        writer.Flush();
        std::string valid;
        zavrin::Append_Valid_Utf8(valid, out);
        if (valid != out) std::abort();
    }
    return 0;
}
