// The ISO reader's copy side over any image bytes: every folder listed, every file read whole,
// as a copy of the whole disc would, without writing anything.
#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Copy_Source.h"
#include "reading/U_CD_Iso_Reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zavrin;
    const std::vector<uint8_t> bytes(data, data + size);
    auto source = Open_Iso_Copy_Source(Memory_Source(bytes));
    if (!source) return 0;
    std::string error;
    std::vector<std::unique_ptr<TSource_Folder>> stack;
    if (auto root = source->Open_Root(error)) stack.push_back(std::move(root));
    std::vector<char> buf(65536);
    int steps = 0;
    // Depth first; the source's own budget ends a walk of folders that share extents, the step
    // count only guards the target against a fault there.
    while (!stack.empty() && ++steps < 20000) {
        std::unique_ptr<TSource_Folder> folder = std::move(stack.back());
        stack.pop_back();
        std::vector<TSource_Entry> entries;
        if (!folder->List(entries, error)) continue;
        for (const TSource_Entry& e : entries) {
            (void)folder->Find(e.Name, TWant::Any, error);
            if (e.Kind == TSource_Entry::Folder) {
                if (stack.size() < 64)
                    if (auto sub = folder->Open_Folder(e, error)) stack.push_back(std::move(sub));
                continue;
            }
            auto file = folder->Open_File(e, error);
            // A file is read up to 1 MB: its bytes come from the image, whatever size it claims.
            for (size_t total = 0; file && total < (1u << 20);) {
                const long long got = file->Read(buf.data(), buf.size(), error);
                if (got <= 0) break;
                total += size_t(got);
            }
        }
    }
    return 0;
}
