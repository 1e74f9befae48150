// The volume readers and the ISO directory walk over any image bytes.
#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Iso_Reader.h"
#include "reading/U_CD_Volume_Id.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zavrin;
    const std::vector<uint8_t> bytes(data, data + size);
    auto source = Memory_Source(bytes);
    Identify_Volume(*source);
    auto medium = Open_Iso_Medium(Memory_Source(bytes));
    if (!medium) return 0;
    // Depth first over the whole tree, bounded so that a looping image still ends.
    std::vector<std::unique_ptr<TFolder_Listing>> stack;
    stack.push_back(medium->Open_Root());
    TMedium_Entry entry;
    for (int steps = 0; !stack.empty() && steps < 100000; ++steps) {
        if (!stack.back() || !stack.back()->Next(entry)) {
            stack.pop_back();
            continue;
        }
        if (entry.Is_Folder && stack.size() < 64) stack.push_back(stack.back()->Open_Folder(entry));
    }
    return 0;
}
