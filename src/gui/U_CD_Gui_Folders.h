#pragma once
// The program folder as the GUI sees it, and the names of the picture files in its Ico folder.

#include <QString>

namespace zavrin {

// The folder of the executable, with a trailing '/'. Tests point it elsewhere with Set_Program_Folder.
QString Program_Folder();
void Set_Program_Folder(const QString& folder);
QString Ico_Folder();

// Base names of the picture files, by index.
inline constexpr int Icon_Name_Count = 24;
extern const char* const Gui_Icon_Names[Icon_Name_Count];

// The picture file for an icon index and a size variant: the variant plus one is part of the name for
// indexes 0 to 20 (variant 1 = 32 px, 2 = 24 px, 3 = 16 px); the three sort marks have one file each.
QString Icon_File(int index, int variant);
QString Logo_File();

} // namespace zavrin
