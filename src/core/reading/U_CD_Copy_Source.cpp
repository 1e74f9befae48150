#include "reading/U_CD_Copy_Source.h"

namespace zavrin {

namespace {

bool Same_Ascii_Case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

std::optional<TSource_Entry> TSource_Folder::Find(const std::string& name, std::string& error) {
    std::vector<TSource_Entry> entries;
    if (!List(entries, error)) return std::nullopt;
    for (TSource_Entry& e : entries)
        if (e.Name == name) return std::move(e);
    for (TSource_Entry& e : entries)
        if (Same_Ascii_Case(e.Name, name)) return std::move(e);
    return std::nullopt;
}

std::optional<TSource_Entry> Find_Source_Path(TCopy_Source& source, const std::string& path,
                                              std::unique_ptr<TSource_Folder>& parent, std::string& error) {
    error.clear();
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        // A catalogue never holds these; a path that did would leave the source.
        if (part == "." || part == "..") return std::nullopt;
        if (!part.empty()) parts.push_back(std::move(part));
        start = end + 1;
    }
    if (parts.empty()) return std::nullopt;
    std::unique_ptr<TSource_Folder> folder = source.Open_Root(error);
    if (!folder) return std::nullopt;
    for (size_t i = 0;; ++i) {
        std::optional<TSource_Entry> entry = folder->Find(parts[i], error);
        if (!entry) return std::nullopt;
        if (i + 1 == parts.size()) {
            parent = std::move(folder);
            return entry;
        }
        if (entry->Kind != TSource_Entry::Folder) return std::nullopt;
        folder = folder->Open_Folder(*entry, error);
        if (!folder) return std::nullopt;
    }
}

} // namespace zavrin
