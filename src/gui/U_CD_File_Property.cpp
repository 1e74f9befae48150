/*
 * Builds and runs a modal dialog that shows the properties of a file, a folder or a group. The
 * constructor makes all three pages up front; each Show method then fills its own page, has
 * Show_Page leave that page as the only tab, and blocks in exec until the dialog closes. One
 * dialog serves run after run, so texts and row visibility persist until they are set again.
 * Folder and group rows grow on demand, and surplus ones are hidden for later use.
 */
#include "U_CD_File_Property.h"
#include "U_CD_Language.h"

#include "U_CD_Info_Field.h"
#include "U_CD_Screen.h"
#include "browse/U_CD_Quick_Info.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>

namespace zavrin {

namespace {

constexpr int Icon_Group_Open = 5;
constexpr int Icon_Folder_Open = 12;

// The name fields and the row values are all made here, so they share the limit of 60.
TInfo_Field* Value_Field(QWidget* parent, const QString& name) {
    auto* e = new TInfo_Field(parent);
    e->setObjectName(name);
    e->Set_Max_Chars(60);
    return e;
}

// A page: picture, caption label and name field above the info box, whose rows the caller adds.
QWidget* Make_Page(QTabWidget* pages, const char* name, QLabel*& image, QLabel*& label,
                   const QString& caption, TInfo_Field*& edit, const char* edit_name, QGroupBox*& box,
                   const QString& box_caption, int icon) {
    auto* page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    image = new QLabel(page);
    image->setFixedSize(32, 32);
    // A negative icon leaves the picture empty. The file page passes -1 because its picture comes
    // with each record.
    if (icon >= 0) image->setPixmap(Load_Icon(icon, 1).pixmap(32, 32));
    label = new QLabel(caption, page);
    edit = Value_Field(page, QString::fromLatin1(edit_name));
    box = new QGroupBox(box_caption, page);
    auto* rows = new QGridLayout(box);
    rows->setVerticalSpacing(2);
    rows->setColumnStretch(1, 1);
    auto* grid = new QGridLayout(page);
    grid->addWidget(image, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(label, 0, 1);
    grid->addWidget(edit, 1, 1);
    grid->addWidget(box, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // Row 3 holds nothing and takes the spare height, which keeps the rows above together at the
    // top when the dialog is enlarged.
    grid->setRowStretch(3, 1);
    return page;
}

// One row of an info box: its title and its value.
void Add_Row(QGroupBox* box, QLabel* title, TInfo_Field* value) {
    // The cast relies on Make_Page having given the box a grid layout.
    auto* rows = static_cast<QGridLayout*>(box->layout());
    // An empty QGridLayout already reports one row, so the count alone cannot tell an empty grid
    // from one with a single row. The first call finds cell (0, 0) free and uses row 0; the second
    // finds it taken and uses row 1, the third row 2.
    const int row = rows->rowCount() == 1 && !rows->itemAtPosition(0, 0) ? 0 : rows->rowCount();
    rows->addWidget(title, row, 0);
    rows->addWidget(value, row, 1);
}

// Rows of a folder or group box up to count, named by their place.
void Add_Rows(QGroupBox* box, int count, QVector<QLabel*>& labels, QVector<TInfo_Field*>& edits) {
    // Starts at the rows already there: with 4 rows and a count of 6 it adds Row_L4 and Row_L5,
    // and with a count of 3 it adds none. Labels and edits grow together, so one index means the
    // same row in both. Folder and group rows use the same object names, so look them up from
    // their own box.
    for (int i = static_cast<int>(labels.size()); i < count; ++i) {
        auto* l = new QLabel(box);
        l->setObjectName(QString("Row_L%1").arg(i));
        l->setProperty("lng_runtime", true); // the quick info's titles, in the language already
        auto* e = Value_Field(box, QString("Row_E%1").arg(i));
        Add_Row(box, l, e);
        labels << l;
        edits << e;
    }
}

} // namespace

TFile_Property::TFile_Property(QWidget* parent) : QDialog(parent) {
    setObjectName("File_Property");
    setWindowTitle(tr("Property"));
    Pages = new QTabWidget(this);
    Pages->setObjectName("PageControl");

    File_TabSheet = Make_Page(Pages, "File_TabSheet", File_Info_Image, File_L, tr("File"), File_E, "File_E",
                              File_Info_G, tr("File info"), -1);
    Folder_TabSheet = Make_Page(Pages, "Folder_TabSheet", Folder_Info_Image, Folder_L, tr("Folder"), Folder_E,
                                "Folder_E", Folder_Info_G, tr("Folder info"), Icon_Folder_Open);
    Group_TabSheet = Make_Page(Pages, "Group_TabSheet", Group_Info_Image, Group_L, tr("Group"), Group_E,
                               "Group_E", Group_Info_G, tr("Group info"), Icon_Group_Open);
    File_L->setObjectName("File_L");
    Folder_L->setObjectName("Folder_L");
    Group_L->setObjectName("Group_L");
    File_Info_G->setObjectName("File_Info_G");
    Folder_Info_G->setObjectName("Folder_Info_G");
    Group_Info_G->setObjectName("Group_Info_G");

    // The table holds the addresses of the members, so the loop can store each new field in its
    // place. Its order is the order of the rows on the page.
    const struct {
        TInfo_Field** edit;
        const char* name;
        const char* title_name;
        QString title;
    } file_rows[] = {{&File_Type_E, "File_Type_E", "File_Type_L", tr("File type")},
                     {&Date_E, "Date_E", "Date_L", tr("Change date")},
                     {&Size_E, "Size_E", "Size_L", tr("Size")},
                     {&Disk_E, "Disk_E", "Disk_L", tr("Disk")},
                     {&Path_E, "Path_E", "Path_l", tr("Path")},
                     {&Archive_E, "Archive_E", "Archive_L", tr("In archive")}};
    for (const auto& r : file_rows) {
        auto* l = new QLabel(r.title, File_Info_G);
        l->setObjectName(QString::fromLatin1(r.title_name));
        *r.edit = Value_Field(File_Info_G, QString::fromLatin1(r.name));
        Add_Row(File_Info_G, l, *r.edit);
        // This title is kept because it must be hidden and shown together with its value; the
        // other titles stay as they are.
        if (r.edit == &Archive_E) Archive_L = l;
    }
    // These counts are only a starting size, as Fill_Rows adds rows when a record has more titles.
    Add_Rows(Folder_Info_G, 4, Folder_Row_L, Folder_Row_E);
    Add_Rows(Group_Info_G, 3, Group_Row_L, Group_Row_E);

    Pages->addTab(File_TabSheet, tr("File"));
    Pages->addTab(Folder_TabSheet, tr("Folder"));
    Pages->addTab(Group_TabSheet, tr("Group"));

    Ok_B = new QPushButton(tr("&OK"), this);
    Ok_B->setObjectName("Ok_B");
    Ok_B->setDefault(true);
    connect(Ok_B, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addWidget(Ok_B, 0, Qt::AlignRight);
}

// Callers must set their texts and row visibility first, because the dialog is measured at the end
// of this method.
void TFile_Property::Show_Page(QWidget* page, const QString& title) {
    // Only the shown page keeps its tab; the others are hidden, not deleted.
    while (Pages->count() > 0) Pages->removeTab(0);
    // removeTab takes a page out of the stack but leaves it a child widget, so it has to be hidden
    // explicitly or it could still be drawn.
    for (QWidget* p : {File_TabSheet, Folder_TabSheet, Group_TabSheet}) p->hide();
    Pages->addTab(page, title);
    // Undoes the explicit hide above for the one page wanted.
    page->show();
    Pages->setCurrentWidget(page);
    // Each run fits the dialog to the page and values it shows; the user may still widen it.
    // The layouts of a hidden window do not run, so the hints they keep may still be those of the
    // values shown last time: drop them all before measuring.
    for (QWidget* w : findChildren<QWidget*>()) w->updateGeometry();
    adjustSize();
}

void TFile_Property::Show_File_Properties(const TFile_Info_Rec& rec, const QString& title) {
    File_L->setText(title);
    if (rec.Valid) {
        File_E->setText(rec.Name);
        Path_E->setText(rec.Path);
        Disk_E->setText(rec.Disk_Name);
        Date_E->setText(rec.Date);
        Size_E->setText(rec.Size);
        File_Type_E->setText(rec.Type);
        Archive_E->setText(rec.Archive_Name);
        File_Info_Image->setPixmap(rec.Icon.pixmap(32, 32));
    }
    // The archive row appears only for a valid record that names an archive. Both branches must be
    // applied on each run, since the dialog may still have the row's state from the previous file.
    const bool in_archive = rec.Valid && !rec.Archive_Name.isEmpty();
    Archive_L->setVisible(in_archive);
    Archive_E->setVisible(in_archive);
    Show_Page(File_TabSheet, title);
    exec();
}

void TFile_Property::Fill_Rows(const TFolder_Info_Rec& rec, QGroupBox* box, QVector<QLabel*>& labels,
                               QVector<TInfo_Field*>& edits) {
    std::vector<std::string> titles = Split_Lines(rec.Titles.toStdString());
    std::vector<std::string> values = Split_Lines(rec.Values.toStdString());
    // An archive has more rows than a folder; the count is the panel's, never more than a few.
    const int lines = static_cast<int>(std::min<size_t>(titles.size(), 16));
    Add_Rows(box, lines, labels, edits);
    // Walks all rows the box has, not just those needed now. After a record with 6 titles, one
    // with 4 fills rows 0 to 3 and hides rows 4 and 5.
    for (int k = 0; k < labels.size(); ++k) {
        const bool shown = k < lines;
        labels[k]->setVisible(shown);
        edits[k]->setVisible(shown);
        if (!shown) continue;
        labels[k]->setText(QString::fromStdString(titles[size_t(k)]));
        // A title without a value gets an empty field, which also clears the text of an earlier
        // run. Values beyond the last title are ignored.
        edits[k]->setText(size_t(k) < values.size() ? QString::fromStdString(values[size_t(k)]) : QString());
    }
}

void TFile_Property::Show_Folder_Properties(const TFolder_Info_Rec& rec, const QString& title) {
    Folder_L->setText(title);
    Folder_E->setText(rec.Name);
    Fill_Rows(rec, Folder_Info_G, Folder_Row_L, Folder_Row_E);
    Show_Page(Folder_TabSheet, title);
    exec();
}

void TFile_Property::Show_Group_Properties(const TGroup_Info_Rec& rec, const QString& title) {
    Group_L->setText(title);
    Group_E->setText(rec.Name);
    // Group records are the same type as folder records, so both share Fill_Rows and differ only
    // in the box and row lists passed.
    Fill_Rows(rec, Group_Info_G, Group_Row_L, Group_Row_E);
    Show_Page(Group_TabSheet, title);
    exec();
}

TFile_Property& File_Property(QWidget* parent) {
    // QPointer turns null when the dialog is destroyed, for instance along with its parent, and
    // the next call then makes a new one. The parent argument counts only in the call that creates
    // the dialog; later calls ignore it.
    static QPointer<TFile_Property> instance;
    if (!instance) {
        instance = new TFile_Property(parent);
        Apply_Form_Language(instance); // a window made after start-up still speaks the language
    }
    return *instance;
}

} // namespace zavrin
