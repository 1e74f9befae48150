#include "reading/U_CD_Source_Bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zavrin {

namespace {

// Reads forward through a sequential file; a read behind the position opens it again. The last
// two pieces read are kept, so the small backward steps of a reader (a header read twice, across
// the end of a piece) cost nothing.
class TSequential_Bytes final : public TByte_Source {
public:
    TSequential_Bytes(TOpen_Source_File open, std::unique_ptr<TSource_File> file, uint64_t size)
        : Open(std::move(open)), File(std::move(file)), Bytes(size) {}

    bool Read_At(uint64_t offset, void* buf, size_t n) override {
        if (offset > Bytes || n > Bytes - offset) return false;
        auto* out = static_cast<unsigned char*>(buf);
        while (n > 0) {
            // From a piece kept, when it holds the offset.
            bool found = false;
            for (const TPiece* p : {&Last, &Before})
                if (offset >= p->At && offset < p->At + p->Bytes.size()) {
                    const size_t k = size_t(std::min<uint64_t>(n, p->At + p->Bytes.size() - offset));
                    std::memcpy(out, p->Bytes.data() + (offset - p->At), k);
                    out += k;
                    offset += k;
                    n -= k;
                    found = true;
                    break;
                }
            if (found) continue;
            if (offset < Position && !Reopen()) return false;
            if (!Next_Piece()) return false;
        }
        return true;
    }
    uint64_t Size() const override { return Bytes; }

private:
    bool Reopen() {
        std::string error;
        File = Open(error);
        Position = 0;
        Last.Bytes.clear();
        Before.Bytes.clear();
        return File != nullptr;
    }

    // Reads the next piece of the file into Last.
    bool Next_Piece() {
        if (!File) return false;
        std::swap(Last, Before);
        std::vector<unsigned char>& Kept = Last.Bytes;
        Kept.resize(size_t(256) << 10);
        std::string error;
        size_t have = 0;
        while (have < Kept.size()) {
            const long long got = File->Read(Kept.data() + have, Kept.size() - have, error);
            if (got < 0) {
                File.reset();
                return false;
            }
            if (got == 0) break;
            have += size_t(got);
        }
        Kept.resize(have);
        Last.At = Position;
        Position += have;
        return have > 0;
    }

    TOpen_Source_File Open;
    std::unique_ptr<TSource_File> File;
    uint64_t Bytes;
    uint64_t Position = 0; // of File
    struct TPiece {
        std::vector<unsigned char> Bytes;
        uint64_t At = 0;
    };
    TPiece Last, Before;
};

} // namespace

std::unique_ptr<TByte_Source> Source_File_Bytes(TOpen_Source_File open, uint64_t size, std::string& error) {
    std::unique_ptr<TSource_File> file = open(error);
    if (!file) return nullptr;
    if (file->Descriptor() >= 0) {
        int err = 0;
        if (auto local = Descriptor_Source(file->Descriptor(), err)) return local;
    }
    return std::make_unique<TSequential_Bytes>(std::move(open), std::move(file), size);
}

std::unique_ptr<TByte_Source> Source_Entry_Bytes(TSource_Folder& folder, const TSource_Entry& entry,
                                                 std::string& error) {
    const TSource_Entry copy = entry;
    return Source_File_Bytes([&folder, copy](std::string& e) { return folder.Open_File(copy, e); },
                             entry.Size, error);
}

} // namespace zavrin
