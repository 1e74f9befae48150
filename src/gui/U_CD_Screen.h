#pragma once
// Fixed pictures of the program (from the Ico folder), the icon theme and the busy cursor.

#include <QIcon>
#include <QVector>

namespace zavrin {

inline constexpr int Tool_Image_Count = 11;
// Tool image indexes carried by the actions.
enum TTool_Image {
    ti_Add_Disk,
    ti_Delete,
    ti_Search,
    ti_Quick_Info,
    ti_Info,
    ti_Copy_To,
    ti_Open_Drive,
    ti_View_Mode,
    ti_Group_Add,
    ti_Help,
    ti_Level_Up
};

// Each tool image with its 24 px (large toolbar) and 16 px (menus, small toolbar) pictures; a picture
// whose file is missing is left out, so the action simply shows no image.
QVector<QIcon> Load_Tool_Images();
// The fixed image lists, by index as their users expect them.
QVector<QIcon> Load_Info_Images();            // 32 px: group, disk, folder (quick info)
QVector<QIcon> Load_File_List_Images(int px); // 16 or 32 px: folder, disk, sort none, ascending, descending
QVector<QIcon> Load_Kind_Images();            // 16 px tree: group, disk, folder closed, then the three open

// A picture file of the Ico folder at size (its drawing when there is one, see Load_Icon), for the
// screen's pixel ratio; null when there is neither.
QPixmap Load_Picture(const QString& file, int size);
// One picture file of the Ico folder, by icon index and size variant.
QIcon Load_Icon(int icon_index, int variant);
// The file name of Icon_File_Name as a QString; empty for an index outside the table.
QString Icon_Path(int icon_index, int variant);

// Offscreen and bare desktops report no icon theme; select Breeze then (its dark variant on a dark
// palette), so file-type icons are drawn.
void Setup_Icon_Theme();

// The Fusion style with a dark palette (the Views menu's "Dark colours", or --dark); how the
// pictures of the documentation and the tests check that every colour comes from the palette.
void Use_Dark_Fusion_Palette();
// Back to the style and palette the program started with.
void Use_Start_Palette();
bool Dark_Palette_In_Use();

void Busy_Cursor_On();
void Busy_Cursor_Off();

} // namespace zavrin
