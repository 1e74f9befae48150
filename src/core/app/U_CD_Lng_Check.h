#pragma once
// Which keys a language file may give, and a check of one file against them: keys missing,
// keys nobody reads, and message texts whose placeholders differ from the defaults.

#include "app/U_CD_Ini.h"

#include <string>
#include <vector>

namespace zavrin {

// One section of captions and hints and the component names it covers.
struct TLng_Section {
    const char* Section;
    std::vector<const char*> Names;
};
// The main window's commands and menus, the dialogs, the disk-attributes frame and the search pane.
const std::vector<TLng_Section>& Lng_Caption_Sections();

struct TLng_Issue {
    enum TKind { Missing, Unknown, Placeholders } Kind;
    std::string Section;
    std::string Key;
    std::string Detail; // for placeholders: what the default has and what the file has
};

// Every message key, every ".Caption" and ".Hint" of the caption sections (the size-condition
// items have a caption only) and "Info" "Language" are expected; "Info" "Codepage" is allowed too.
// Names are compared without regard to case, as lookups do.
std::vector<TLng_Issue> Check_Lng_Keys(const TIni_Snapshot& file);

} // namespace zavrin
