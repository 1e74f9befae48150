// An archive as a source to copy from: any bytes, walked whole (every folder listed, every file
// read, links read), then one member found again by name, under small bounds.
#include "reading/U_CD_Archive_Source.h"
#include "reading/U_CD_Byte_Source.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Recurses depth first; the root is depth 0, and a folder deeper than 64 is not listed. A folder
// that fails to list ends only its own branch. All levels share one buffer, since what is read is
// thrown away, and some_name ends as the name of the last entry visited.
void Walk(zavrin::TSource_Folder& folder, int depth, std::vector<char>& buf, std::string& some_name) {
    std::vector<zavrin::TSource_Entry> entries;
    std::string error;
    if (depth > 64 || !folder.List(entries, error)) return;
    for (const zavrin::TSource_Entry& e : entries) {
        some_name = e.Name;
        if (e.Kind == zavrin::TSource_Entry::Folder) {
            if (auto sub = folder.Open_Folder(e, error)) Walk(*sub, depth + 1, buf, some_name);
        } else if (e.Kind == zavrin::TSource_Entry::Link) {
            std::string target;
            folder.Read_Link(e, target, error);
        } else if (auto file = folder.Open_File(e, error)) {
            // Zero or a negative result ends the loop, so a read error stops this file like its
            // end does, and the walk goes on.
            while (file->Read(buf.data(), buf.size(), error) > 0) {
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavrin::TListing_Limits limits;
    limits.Max_Read_Bytes = 16 << 20;
    limits.Max_Time = std::chrono::milliseconds(2000);
    limits.Max_Members = 10000;
    auto source = zavrin::Open_Archive_Copy_Source(
        zavrin::Memory_Source(std::vector<uint8_t>(data, data + size)), limits);
    std::vector<char> buf(64 << 10);
    std::string error, name;
    if (auto root = source->Open_Root(error)) Walk(*root, 0, buf, name);
    // The name is looked up alone, without the folders it lay in, so a name from deeper down may
    // well not be found at the top. A file that is found is opened through the parent the search
    // returned.
    if (!name.empty()) {
        std::unique_ptr<zavrin::TSource_Folder> parent;
        if (auto entry = zavrin::Find_Source_Path(*source, {name}, zavrin::TWant::Any, parent, error))
            if (entry->Kind == zavrin::TSource_Entry::File)
                if (auto file = parent->Open_File(*entry, error)) file->Read(buf.data(), buf.size(), error);
    }
    return 0;
}
