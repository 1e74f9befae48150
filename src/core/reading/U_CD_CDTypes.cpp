/*
 * Maps a medium's kind to the code stored for it, and a stored code to the name shown, in the
 * user's language where the word differs.
 */
#include "reading/U_CD_CDTypes.h"

#include "app/U_CD_Messages.h"

namespace zavrin {

// The order must follow the CD_Type constants, which index it.
const char* const CD_Type_Names[CD_Type_Count] = {"-",         "?",      "CD-R", "USB stick",
                                                  "Hard disk", "Folder", "Image"};

int CD_Type_For(TMedium_Kind kind) {
    switch (kind) {
    case TMedium_Kind::Disc:
        return CD_Type_CDR;
    case TMedium_Kind::Removable:
        return CD_Type_USB_Stick;
    case TMedium_Kind::Hard_Disk:
        return CD_Type_Hard_Disk;
    case TMedium_Kind::Folder:
        return CD_Type_Folder;
    case TMedium_Kind::Image:
        return CD_Type_Image;
    }
    // Reached only by a value outside the enum; a new kind needs its own case above.
    return CD_Type_Unknown;
}

std::string CD_Type_Name(int code) {
    // Checked before any indexing, as a stored code may be any number: 7 or -1 gives "?".
    if (code < 0 || code >= CD_Type_Count) return CD_Type_Names[CD_Type_Unknown];
    // The kinds of our own are words of the user's language; "-", "?" and "CD-R" are the same in all.
    switch (code) {
    case CD_Type_USB_Stick:
        return Cap_Text(cap_Medium_USB_Stick);
    case CD_Type_Hard_Disk:
        return Cap_Text(cap_Medium_Hard_Disk);
    case CD_Type_Folder:
        return Cap_Text(cap_Medium_Folder);
    case CD_Type_Image:
        return Cap_Text(cap_Medium_Image);
    }
    return CD_Type_Names[code];
}

} // namespace zavrin
