#include "search/U_CD_Search_Index.h"

#include "store/U_CD_Mem_Table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>

#ifdef ZAVRIN_HAVE_UTF8PROC
#include <utf8proc.h>
#endif

namespace zavrin::search_index {
namespace {

// At most 65536 bits per table, and about two bits per name byte below that, so that a small
// table keeps a small set.
constexpr int Max_Trigram_Bits_Log = 16;

inline uint32_t Trigram_Bit(const unsigned char* p, int shift) {
    const uint32_t t = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return (t * 2654435761u) >> shift;
}

struct TAscii_Upper {
    unsigned char Map[128];
    constexpr TAscii_Upper() : Map() {
        for (int c = 0; c < 128; ++c) Map[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
};
constexpr TAscii_Upper Ascii_Upper;

bool Equal_Ascii_No_Case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x < 128) x = Ascii_Upper.Map[x];
        if (y < 128) y = Ascii_Upper.Map[y];
        if (x != y) return false;
    }
    return true;
}

struct TKnown_Field {
    const char* Name;
    TRole Role;
    bool Is_String;
};

constexpr TKnown_Field Folder_Fields[] = {
    {"ID", role_Id, false},
    {"Parent_ID", role_Parent, false},
    {"Folder_Name", role_Name, true},
    {"Attr", role_Skip_Fixed, false},
    {"Folder_Date", role_Date, false},
    {"Size", role_Size, false},
    {"Sub_Folders", role_Sub_Folders, false},
    {"Sub_Files", role_Sub_Files, false},
    {"Size_High", role_Size_High, false},
};
constexpr TKnown_Field File_Fields[] = {
    {"ID", role_Id, false},
    {"Folder_ID", role_Parent, false},
    {"Name", role_Name, true},
    {"Size", role_Size, false},
    {"File_Date", role_Date, false},
    {"Attr", role_Skip_Fixed, false},
    {"Size_High", role_Size_High, false},
};

// As the table engine stores a name: up to its first zero byte, at most 255 bytes, never
// splitting a UTF-8 character.
std::string_view Cut_Name(std::string_view text) {
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    if (text.size() <= 255) return text;
    size_t n = 255;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

int64_t Ns(const timespec& t) {
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

TTable_Image::TStamp Stamp_From(const struct stat& st) {
    TTable_Image::TStamp s;
    s.Dev = st.st_dev;
    s.Ino = st.st_ino;
    s.Size = st.st_size;
    s.Mtime_Ns = Ns(st.st_mtim);
    s.Ctime_Ns = Ns(st.st_ctim);
    return s;
}

// Walks one record from pos; false when it does not fit (a damaged or cut file).
template <class F>
bool Walk_Record(const std::vector<TField_Layout>& fields, bool flags, const uint8_t* d, size_t n,
                 size_t& pos, F&& value) {
    for (const TField_Layout& f : fields) {
        if (f.Length_Kind) {
            int32_t len;
            if (n - pos < 4) return false;
            std::memcpy(&len, d + pos, 4);
            pos += 4;
            if (len < 0 || (!f.Memo_Code && len > f.Width) || size_t(len) > n - pos) return false;
            if (f.Role == role_Name)
                value(f, true, std::string_view(reinterpret_cast<const char*>(d + pos), size_t(len)),
                      d + pos);
            pos += size_t(len);
        } else {
            bool has = true;
            if (flags) {
                if (pos >= n) return false;
                has = d[pos++] != 0;
            }
            if (f.Width < 0 || size_t(f.Width) > n - pos) return false;
            if (f.Role != role_Skip_Fixed && f.Role != role_Skip_Length && has)
                value(f, has, std::string_view(), d + pos);
            pos += size_t(f.Width);
        }
    }
    return true;
}

int32_t Int_Value(const TField_Layout& f, const uint8_t* p) {
    int32_t v = 0;
    std::memcpy(&v, p, std::min<size_t>(size_t(f.Width), 4));
    return v;
}

} // namespace

// ----------------------------------------------------------------------------------------------

namespace {

// Eight ASCII bytes in upper case at once: 0x20 off every byte from 'a' to 'z'.
inline uint64_t Upper_Ascii8(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    const uint64_t ge_a = w + ones * (0x80 - 'a');
    const uint64_t gt_z = w + ones * (0x80 - 'z' - 1);
    return w ^ (((ge_a & ~gt_z) & (ones * 0x80)) >> 2);
}

#ifdef ZAVRIN_HAVE_UTF8PROC
// Upper case of every character written in two bytes (Latin, Greek, Cyrillic, ...), looked up
// once.
struct TTwo_Byte_Upper {
    int32_t Map[0x800];
    TTwo_Byte_Upper() {
        for (int32_t cp = 0; cp < 0x800; ++cp) Map[cp] = cp < 0x80 ? cp : utf8proc_toupper(cp);
    }
};
const TTwo_Byte_Upper& Two_Byte_Upper() {
    static const TTwo_Byte_Upper table;
    return table;
}
#endif

} // namespace

void Upper_Case_Append(std::string_view text, std::string& out) {
    const size_t n = text.size();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    // Most names are ASCII: copy the ASCII start at once and upper-case it in place.
    while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (w & 0x8080808080808080ull) break;
        i += 8;
    }
    while (i < n && s[i] < 0x80) ++i;
    {
        const size_t base = out.size();
        out.append(text.data(), i);
        char* w = out.data() + base;
        size_t k = 0;
        for (; k + 8 <= i; k += 8) {
            uint64_t v;
            std::memcpy(&v, w + k, 8);
            v = Upper_Ascii8(v);
            std::memcpy(w + k, &v, 8);
        }
        for (; k < i; ++k) w[k] = static_cast<char>(Ascii_Upper.Map[s[k]]);
    }
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(Ascii_Upper.Map[c]));
            ++i;
            continue;
        }
#ifdef ZAVRIN_HAVE_UTF8PROC
        if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            const int32_t up = Two_Byte_Upper().Map[((c & 0x1F) << 6) | (s[i + 1] & 0x3F)];
            if (up >= 0x80 && up < 0x800) {
                const char two[2] = {static_cast<char>(0xC0 | (up >> 6)),
                                     static_cast<char>(0x80 | (up & 0x3F))};
                out.append(two, 2);
                i += 2;
                continue;
            }
        }
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t len = utf8proc_iterate(s + i, utf8proc_ssize_t(n - i), &cp);
        if (len <= 0) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        utf8proc_uint8_t buf[4];
        const utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_toupper(cp), buf);
        out.append(reinterpret_cast<const char*>(buf), size_t(m));
        i += size_t(len);
#else
        out.push_back(static_cast<char>(c));
        ++i;
#endif
    }
}

// ----------------------------------------------------------------------------------------------

bool TTable_Image::Open(const std::string& path) {
    m_size = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_stamp = Stamp_From(st);
    const size_t size = size_t(st.st_size);
    if (m_buffer.size() < size) m_buffer.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, m_buffer.data() + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    ::close(fd);
    if (done != size) return false; // changed while read: the caller looks again next time
    m_size = size;
    return true;
}

TTable_Image::TStamp TTable_Image::Stamp_Of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return TStamp{};
    return Stamp_From(st);
}

// ----------------------------------------------------------------------------------------------

bool TTable_Index::May_Contain(std::string_view piece) const {
    if (piece.size() < 3 || Trigrams.empty()) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    for (size_t i = 0; i + 3 <= piece.size(); ++i) {
        const uint32_t bit = Trigram_Bit(p + i, Trigram_Shift);
        if (!(Trigrams[bit >> 6] & (uint64_t(1) << (bit & 63)))) return false;
    }
    return true;
}

int32_t TTable_Index::Row_Of_Id(int32_t id) const {
    if (id >= 0 && size_t(id) < Dense_Row_Of_Id.size()) return Dense_Row_Of_Id[size_t(id)];
    auto it = Sparse_Row_Of_Id.find(id);
    return it == Sparse_Row_Of_Id.end() ? -1 : it->second;
}

TRecord TTable_Index::Read(const uint8_t* image, size_t image_size, size_t row) const {
    TRecord r;
    size_t pos = Offset[row];
    uint32_t low = 0, high = 0;
    Walk_Record(Fields, Flags, image, image_size, pos,
                [&](const TField_Layout& f, bool, std::string_view text, const uint8_t* p) {
                    switch (f.Role) {
                    case role_Name:
                        r.Name = Cut_Name(text);
                        break;
                    case role_Id:
                        r.Id = Int_Value(f, p);
                        break;
                    case role_Parent:
                        r.Parent = Int_Value(f, p);
                        break;
                    case role_Size:
                        low = uint32_t(Int_Value(f, p));
                        break;
                    case role_Size_High:
                        high = uint32_t(Int_Value(f, p));
                        break;
                    case role_Sub_Folders:
                        r.Sub_Folders = Int_Value(f, p);
                        break;
                    case role_Sub_Files:
                        r.Sub_Files = Int_Value(f, p);
                        break;
                    case role_Date: {
                        double stored = 0;
                        std::memcpy(&stored, p, std::min<size_t>(size_t(f.Width), 8));
                        // The stored double is day number * ms per day + ms since midnight.
                        const double day = std::floor(stored / Ms_Per_Day);
                        r.Date = Stamp_To_Date_Time(int32_t(day), int32_t(stored - day * Ms_Per_Day));
                        break;
                    }
                    default:
                        break;
                    }
                });
    r.Size = int64_t((uint64_t(high) << 32) | low);
    return r;
}

size_t TTable_Index::Bytes() const {
    return sizeof(*this) + Path.capacity() + Fields.capacity() * sizeof(TField_Layout) + Folded.capacity() +
           (Start.capacity() + Offset.capacity()) * 4 + Trigrams.capacity() * 8 +
           Dense_Row_Of_Id.capacity() * 4 + Sparse_Row_Of_Id.size() * 32;
}

void Build_Table_Index(TTable_Index& ix, const TTable_Image& file, bool folders, bool trigrams) {
    ix.Ok = false;
    ix.Flags = false;
    ix.Fields.clear();
    ix.Folded.clear();
    ix.Start.clear();
    ix.Offset.clear();
    ix.Trigrams.clear();
    ix.Dense_Row_Of_Id.clear();
    ix.Sparse_Row_Of_Id.clear();
    ix.Stamp = file.Stamp();

    const uint8_t* d = file.Data();
    const size_t n = file.Size();
    if (n > UINT32_MAX) return; // record positions are kept in 32 bits
    size_t pos = 0;
    double version = 0;
    if (n >= 3 && d[0] == 'V' && d[1] == 'e' && d[2] == 'r') {
        if (n < 11) return;
        std::memcpy(&version, d + 3, 8);
        pos = 11;
    }
    ix.Flags = version > 0;
    int32_t count = 0;
    if (n - pos >= 4) {
        std::memcpy(&count, d + pos, 4);
        pos += 4;
    }
    const auto* known = folders ? Folder_Fields : File_Fields;
    const size_t known_count = folders ? std::size(Folder_Fields) : std::size(File_Fields);
    std::vector<bool> seen(known_count, false);
    bool any_match = false;
    for (int32_t i = 0; i < count; ++i) {
        TField_Layout f;
        int16_t code = 0, len = 0;
        if (n - pos < 8) return;
        std::memcpy(&f.Width, d + pos, 4);
        std::memcpy(&code, d + pos + 4, 2);
        std::memcpy(&len, d + pos + 6, 2);
        pos += 8;
        if (len < 1 || len > 255 || size_t(len) > n - pos) return;
        std::string_view name(reinterpret_cast<const char*>(d + pos), size_t(len));
        pos += size_t(len);
        if (const size_t z = name.find('\0'); z != std::string_view::npos) name = name.substr(0, z);
        f.Memo_Code = code >= 13 && code <= 19;
        f.Length_Kind = code == 1 || f.Memo_Code;
        f.Role = f.Length_Kind ? role_Skip_Length : role_Skip_Fixed;
        for (size_t k = 0; k < known_count; ++k) {
            if (!Equal_Ascii_No_Case(known[k].Name, name)) continue;
            // The engine reads a known field by its own kind; only the first copy is kept.
            any_match = true;
            f.Length_Kind = known[k].Is_String;
            f.Role = seen[k] ? (f.Length_Kind ? role_Skip_Length : role_Skip_Fixed) : known[k].Role;
            seen[k] = true;
            break;
        }
        ix.Fields.push_back(f);
    }

    // Built in buffers kept from table to table, then copied at their exact size.
    static std::string folded;
    static std::vector<uint32_t> starts, offsets;
    folded.clear();
    starts.clear();
    offsets.clear();
    // The file table's usual layout, fixed-width fields around one name, is walked by two sums.
    size_t before = 0, after = 0;
    const TField_Layout* name_field = nullptr;
    bool simple = any_match && !folders;
    for (const TField_Layout& f : ix.Fields) {
        if (!simple) break;
        if (f.Length_Kind) {
            simple = f.Role == role_Name && !name_field;
            name_field = &f;
        } else if (f.Width < 0) {
            simple = false;
        } else {
            (name_field ? after : before) += size_t(f.Width) + (ix.Flags ? 1 : 0);
        }
    }
    if (simple && name_field) {
        while (pos < n) {
            int32_t len;
            if (n - pos < before + 4) return; // a cut record: the file is damaged
            std::memcpy(&len, d + pos + before, 4);
            if (len < 0 || (!name_field->Memo_Code && len > name_field->Width) ||
                n - pos - before - 4 < size_t(len) + after)
                return;
            offsets.push_back(uint32_t(pos));
            starts.push_back(uint32_t(folded.size()));
            Upper_Case_Append(
                Cut_Name(std::string_view(reinterpret_cast<const char*>(d + pos + before + 4), size_t(len))),
                folded);
            folded.push_back('\0');
            pos += before + 4 + size_t(len) + after;
        }
    }
    int32_t max_id = -1;
    std::vector<int32_t> ids;
    while (any_match && pos < n) {
        const size_t start = pos;
        std::string_view name;
        int32_t id = 0;
        const bool ok =
            Walk_Record(ix.Fields, ix.Flags, d, n, pos,
                        [&](const TField_Layout& f, bool, std::string_view text, const uint8_t* p) {
                            if (f.Role == role_Name)
                                name = Cut_Name(text);
                            else if (f.Role == role_Id)
                                id = Int_Value(f, p);
                        });
        if (!ok) return; // a cut record: the file is damaged
        offsets.push_back(uint32_t(start));
        starts.push_back(uint32_t(folded.size()));
        Upper_Case_Append(name, folded);
        folded.push_back('\0');
        if (folders) {
            ids.push_back(id);
            max_id = std::max(max_id, id);
        }
    }
    starts.push_back(uint32_t(folded.size()));
    ix.Folded.assign(folded);
    ix.Start.assign(starts.begin(), starts.end());
    ix.Offset.assign(offsets.begin(), offsets.end());
    if (!trigrams) {
        ix.Trigram_Shift = 32;
    } else {
        int bits_log = 6;
        while (bits_log < Max_Trigram_Bits_Log && (size_t(1) << bits_log) < ix.Folded.size() * 2) ++bits_log;
        ix.Trigram_Shift = 32 - bits_log;
        ix.Trigrams.assign(size_t(1) << (bits_log - 6), 0);
        {
            // A zero byte ends each name, so no sequence spans two names that holds no zero byte.
            const auto* f = reinterpret_cast<const unsigned char*>(ix.Folded.data());
            for (size_t i = 0; i + 3 <= ix.Folded.size(); ++i) {
                if (!f[i] || !f[i + 1] || !f[i + 2]) continue;
                const uint32_t bit = Trigram_Bit(f + i, ix.Trigram_Shift);
                ix.Trigrams[bit >> 6] |= uint64_t(1) << (bit & 63);
            }
        }
    }
    if (folders) {
        // Locate finds the first row with an id.
        const bool dense = max_id < int64_t(ids.size()) * 4 + 1024;
        if (dense) ix.Dense_Row_Of_Id.assign(size_t(max_id + 1), -1);
        for (size_t row = ids.size(); row-- > 0;) {
            const int32_t id = ids[row];
            if (dense && id >= 0)
                ix.Dense_Row_Of_Id[size_t(id)] = int32_t(row);
            else
                ix.Sparse_Row_Of_Id[id] = int32_t(row);
        }
    }
    ix.Ok = true;
}

} // namespace zavrin::search_index
