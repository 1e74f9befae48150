/*
 * Finds entries by name in any copy source, one folder at a time, preferring an exact match to one
 * that differs only in ASCII case.
 */
#include "reading/U_CD_Copy_Source.h"

namespace zavrin {

// Only a to z are folded, so bytes of UTF-8 letters past ASCII must match exactly.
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

bool Is_Wanted(const TSource_Entry& entry, TWant want) {
    switch (want) {
    case TWant::Any:
        return true;
    case TWant::Folder:
        return entry.Kind == TSource_Entry::Folder;
    case TWant::File:
        // Links and other special entries count as files here.
        return entry.Kind != TSource_Entry::Folder;
    }
    return false;
}

std::optional<TSource_Entry> TSource_Folder::Find(const std::string& name, TWant want, std::string& error) {
    std::vector<TSource_Entry> entries;
    if (!List(entries, error)) return std::nullopt;
    // A whole pass for the exact name comes first, so with "README" and "readme" both present each
    // is found as itself.
    for (TSource_Entry& e : entries)
        if (e.Name == name && Is_Wanted(e, want)) return std::move(e);
    for (TSource_Entry& e : entries)
        if (Same_Ascii_Case(e.Name, name) && Is_Wanted(e, want)) return std::move(e);
    return std::nullopt;
}

// For {"a", "b.txt"}, "a" must be a folder and is opened, then "b.txt" is sought there as want
// says. parent is set only on success, to the folder holding the entry, which can then open it.
std::optional<TSource_Entry> Find_Source_Path(TCopy_Source& source, const std::vector<std::string>& names,
                                              TWant want, std::unique_ptr<TSource_Folder>& parent,
                                              std::string& error) {
    error.clear();
    if (names.empty()) return std::nullopt;
    std::unique_ptr<TSource_Folder> folder = source.Open_Root(error);
    if (!folder) return std::nullopt;
    for (size_t i = 0;; ++i) {
        const bool last = i + 1 == names.size();
        std::optional<TSource_Entry> entry = folder->Find(names[i], last ? want : TWant::Folder, error);
        if (!entry) return std::nullopt;
        if (last) {
            parent = std::move(folder);
            return entry;
        }
        folder = folder->Open_Folder(*entry, error);
        if (!folder) return std::nullopt;
    }
}

} // namespace zavrin
