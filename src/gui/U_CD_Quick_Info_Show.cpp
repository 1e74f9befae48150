/*
 * Turns a plain description of the selection into the panel's contents, the status text and the
 * properties command. The selection is first reduced to one kind, and the switches act on that
 * kind. Outside search mode the properties of a group or folder reuse the title and rows standing
 * in the panel, so the panel has to be filled for the same selection beforehand. Two stored
 * callbacks link this to the browser: one is asked for the selection when a command runs, the
 * other runs after a disk changed.
 */
#include "U_CD_Quick_Info_Show.h"

#include "U_CD_Add_Disk.h"
#include "U_CD_Edit_Disk.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_File_Property.h"
#include "U_CD_Main.h"
#include "U_CD_Quick_Info_Panel.h"
#include "U_CD_Screen.h"
#include "U_CD_Search_Pane.h"
#include "app/U_CD_Messages.h"

#include <QLabel>

namespace zavrin {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Loaded on the first call and kept from then on. That call has to come after the application
// object exists, since pixmaps need it.
const QVector<QIcon>& Info_Images() {
    static const QVector<QIcon> images = Load_Info_Images();
    return images;
}

// An index outside the list gives a null icon, which makes the panel clear its picture.
QIcon Info_Image(int index) {
    const QVector<QIcon>& images = Info_Images();
    return index >= 0 && index < images.size() ? images[index] : QIcon();
}

// The item's own kind counts only when exactly one is selected; for none or several, ok_None goes
// along with the count.
TSelection_Kind Kind_Of(const TQuick_Selection& s, bool from_tree) {
    const TObject_Kind item = s.Selected.size() == 1 ? s.Selected.front().Kind : ok_None;
    return Find_Selection_Kind(from_tree, s.Search_Mode, s.Node_Kind, s.List_Has_Focus, s.Selected.size(),
                               item);
}

double Selected_Total(const TQuick_Selection& s) {
    double total = 0;
    for (const TList_Item& item : s.Selected) total += item.Size;
    return total;
}

// Only appends rows, so the caller must have called Clear_Rows, or the former selection's rows
// would stay above these.
void Show_Rows(TQuick_Info_Panel& panel, const TInfo_Rows& rows) {
    panel.Set_Title(Q(rows.Title), Q(rows.Name));
    for (const auto& [title, value] : rows.Rows) panel.Add_Info_Row(Q(title), Q(value));
}

void Show_File_From_Item(QWidget* parent, const TList_Item& item, const QString& title) {
    TFile_Info_Rec rec;
    rec.Valid = true;
    rec.Icon = item.Large_Icon;
    rec.Id = item.Id;
    rec.Name = item.Caption;
    rec.Size = item.Size_Text;
    rec.Date = item.Date_Text;
    rec.Type = item.Type_Text;
    rec.Disk_Name = item.Disk_Name;
    rec.Path = item.Path;
    rec.Archive_Name = item.Archive_Name;
    File_Property(parent).Show_File_Properties(rec, title);
}

} // namespace

TSelection_Kind Show_Quick_Info(TQuick_Info_Panel& panel, const TQuick_Selection& s, bool from_tree) {
    const TSelection_Kind kind = Kind_Of(s, from_tree);
    // Null unless exactly one item is selected. The list cases below use it without a test, so
    // they depend on Find_Selection_Kind giving those kinds for a single item only.
    const TList_Item* item = s.Selected.size() == 1 ? &s.Selected.front() : nullptr;
    switch (kind) {
    case sk_Disk_In_List:
    case sk_Folder_In_List:
    case sk_File_In_List:
        panel.Set_Picture(item->Large_Icon);
        break;
    case sk_Group_In_Tree:
        // Indexes 0, 1 and 2 follow the order in which Load_Info_Images lists its pictures;
        // changing that order changes the pictures here.
        panel.Set_Picture(Info_Image(0));
        break;
    case sk_Disk_In_Tree:
        panel.Set_Picture(Info_Image(1));
        break;
    case sk_Folder_In_Tree:
        panel.Set_Picture(Info_Image(2));
        break;
    default:
        panel.Set_Picture(QIcon());
        break;
    }
    panel.Clear_Rows();
    switch (kind) {
    case sk_Group_In_Tree:
        Show_Rows(panel, Group_Quick_Info(s.Group_Id, s.Node_Text.toStdString()));
        break;
    case sk_Disk_In_Tree:
        // The disk chosen in the tree has its tables read already for the file list.
        Show_Rows(panel, Disk_Quick_Info(s.Disk_Id, s.Node_Text.toStdString(), true));
        break;
    case sk_Disk_In_List:
        Show_Rows(panel, Disk_Quick_Info(item->Id, item->Caption.toStdString()));
        break;
    case sk_Folder_In_Tree:
        Show_Rows(panel, Folder_Quick_Info(s.Disk_Id, s.Folder_Id, s.Node_Text.toStdString()));
        break;
    case sk_Folder_In_List:
        // The item brings its folder id but no disk id, so the disk is the one at or above the
        // tree node.
        Show_Rows(panel, Folder_Quick_Info(s.Disk_Id, item->Id, item->Caption.toStdString()));
        break;
    case sk_File_In_List:
        Show_Rows(panel, File_Quick_Info(item->Caption.toStdString(), item->Size_Text.toStdString(),
                                         item->Type_Text.toStdString(), item->Date_Text.toStdString(),
                                         item->Archive_Name.toStdString()));
        break;
    case sk_Several:
        Show_Rows(panel, Objects_Quick_Info(s.Selected.size(), Selected_Total(s)));
        break;
    case sk_None:
        break; // the title and name lines keep what they showed
    }
    return kind;
}

// With nothing selected the text covers the whole list, with one item its type, size and date, and
// with several their count and total size.
QString Status_Text(const TQuick_Selection& s) {
    if (s.Selected.isEmpty()) return Q(Status_Text_For_List(s.List_Count, s.List_Total));
    if (s.Selected.size() == 1) {
        const TList_Item& item = s.Selected.front();
        return Q(Status_Text_For_Item(item.Type_Text.toStdString(), item.Size_Text.toStdString(),
                                      item.Date_Text.toStdString()));
    }
    // In search mode the total comes ready from the search pane. Otherwise the sizes are added
    // here: items of 100 and 50 bytes give a count of 2 and a total of 150.
    const double total = s.Search_Mode ? s.Selected_Hits_Total : Selected_Total(s);
    return Q(Status_Text_For_List(s.Selected.size(), total));
}

void Show_Status(TMainForm_CD& main, const TQuick_Selection& selection) {
    QString text = Status_Text(selection);
    // Hits that damaged tables may have hidden are told first, where the line is not cut.
    if (selection.Search_Mode && main.Search_Pane() && !main.Search_Pane()->Damage_Note.isEmpty())
        text = main.Search_Pane()->Damage_Note + "  " + text;
    main.Status_Line()->setText(text);
}

void Show_Quick_Info(TMainForm_CD& main, const TQuick_Selection& selection, bool from_tree) {
    Show_Quick_Info(*main.Quick_Info(), selection, from_tree);
    Show_Status(main, selection);
}

// A search hit is shown from its own data, without reading the panel. Otherwise the focus decides
// between tree and list; the tree wins if both flags are set, and with neither, or with an empty
// list selection, nothing happens.
void Properties_AExecute(QWidget* parent, TQuick_Info_Panel& panel, const TQuick_Selection& s,
                         const std::function<void(int32_t disk_id)>& edit_disk) {
    if (s.Search_Mode) {
        if (s.Selected.size() != 1) return;
        const TList_Item& hit = s.Selected.front();
        if (hit.Kind == ok_Folder) {
            TInfo_Rows rows = Folder_Hit_Info(hit.Caption.toStdString(), hit.Date, hit.Size, hit.Sub_Folders,
                                              hit.Sub_Files);
            File_Property(parent).Show_Folder_Properties(
                {hit.Caption, Q(rows.Titles_Text()), Q(rows.Values_Text())}, Q(rows.Title));
        } else {
            Show_File_From_Item(parent, hit, Q(Cap_Text(cap_Selected_File_Title)));
        }
        return;
    }
    bool from_tree;
    if (s.Tree_Has_Focus)
        from_tree = true;
    else if (s.List_Has_Focus && !s.Selected.isEmpty())
        from_tree = false;
    else
        return;
    // From here on the panel supplies titles and rows as it shows them. If it was last filled for
    // the other side, the dialog would pair one object's name with another's figures.
    const TSelection_Kind kind = Kind_Of(s, from_tree);
    switch (kind) {
    case sk_Group_In_Tree:
        File_Property(parent).Show_Group_Properties({s.Node_Text, panel.Row_Titles(), panel.Row_Values()},
                                                    panel.Title());
        break;
    case sk_Disk_In_Tree:
        if (edit_disk) edit_disk(s.Disk_Id);
        break;
    case sk_Disk_In_List:
        if (edit_disk) edit_disk(s.Selected.front().Id);
        break;
    case sk_Folder_In_Tree:
    case sk_Folder_In_List:
        File_Property(parent).Show_Folder_Properties({panel.Name(), panel.Row_Titles(), panel.Row_Values()},
                                                     panel.Title());
        break;
    case sk_File_In_List:
        Show_File_From_Item(parent, s.Selected.front(), panel.Title());
        break;
    case sk_Several:
    case sk_None:
        break;
    }
}

void Properties_AExecute(TMainForm_CD& main, const TQuick_Selection& selection,
                         const std::function<void()>& refresh) {
    // Capturing by reference is enough, as edit_disk is called before this function returns and is
    // not kept.
    Properties_AExecute(&main, *main.Quick_Info(), selection,
                        [&](int32_t disk_id) { Edit_Disk_Properties(main, disk_id, refresh); });
}

namespace {
// A static inside a function is built on first use, so the source can be set from anywhere without
// depending on the order in which globals are initialised.
std::function<TQuick_Selection()>& Selection_Source() {
    static std::function<TQuick_Selection()> source;
    return source;
}
std::function<void()>& After_Disk_Change() {
    static std::function<void()> refresh;
    return refresh;
}
} // namespace

void Set_Selection_Source(std::function<TQuick_Selection()> source) {
    Selection_Source() = std::move(source);
}

// The default selection has no search mode and no focus, so without a source the properties
// command returns without doing anything.
TQuick_Selection Current_Selection() {
    return Selection_Source() ? Selection_Source()() : TQuick_Selection{};
}

void Set_After_Disk_Change(std::function<void()> refresh) {
    After_Disk_Change() = std::move(refresh);
}

void Connect_Disk_Commands(TMainForm_CD& main) {
    // The stored callback is looked up on each run, not copied now. It may therefore be set or
    // replaced after the commands are connected, and while none is set nothing runs.
    auto refresh = [] {
        if (After_Disk_Change()) After_Disk_Change()();
    };
    main.Connect_Command(main.Add_Disk_A, [&main, refresh] { Add_Disk_AExecute(main, refresh); });
    QObject::connect(&main, &TMainForm_CD::Add_Source_Requested, &main,
                     [&main, refresh](const QString& source) {
                         Run_Command([&] { Add_Disk_AExecute(main, refresh, source); });
                     });
    main.Connect_Command(main.Properties_A,
                         [&main, refresh] { Properties_AExecute(main, Current_Selection(), refresh); });
}

} // namespace zavrin
