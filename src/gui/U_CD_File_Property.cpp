#include "U_CD_File_Property.h"
#include "U_CD_Language.h"

#include "U_CD_Screen.h"
#include "browse/U_CD_Quick_Info.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

namespace zavrin {

namespace {

constexpr int Icon_Group_Open = 5;
constexpr int Icon_Folder_Open = 12;
// Row titles such as "sub folders:" need more room than 77 pixels in the fonts used here.
constexpr int Field_Left = 92;

QLineEdit* Borderless(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFrame(false);
    // The fields read like labels: the button face behind them.
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    e->setPalette(pal);
    return e;
}

// A page: picture, caption label and name field above the info box.
QWidget* Make_Page(QTabWidget* pages, const char* name, QLabel*& image, QLabel*& label,
                   const QString& caption, QLineEdit*& edit, QGroupBox*& box, const QString& box_caption,
                   int icon) {
    auto* page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    image = new QLabel(page);
    image->setGeometry(10, 10, 32, 32);
    if (icon >= 0) image->setPixmap(Load_Icon(icon, 1).pixmap(32, 32));
    label = new QLabel(caption, page);
    label->setGeometry(52, 6, 290, 16);
    edit = Borderless(page, "Name_E");
    edit->setGeometry(52, 24, 290, 20);
    box = new QGroupBox(box_caption, page);
    box->setGeometry(6, 50, 350, 124);
    return page;
}

} // namespace

TFile_Property::TFile_Property(QWidget* parent) : QDialog(parent) {
    setObjectName("File_Property");
    setWindowTitle(tr("Property"));
    setFixedSize(374, 237);
    Pages = new QTabWidget(this);
    Pages->setObjectName("PageControl");
    Pages->setGeometry(4, 4, 366, 196);

    File_TabSheet = Make_Page(Pages, "File_TabSheet", File_Info_Image, File_L, tr("File"), File_E,
                              File_Info_G, tr("File info"), -1);
    File_E->setObjectName("File_E");
    Folder_TabSheet = Make_Page(Pages, "Folder_TabSheet", Folder_Info_Image, Folder_L, tr("Folder"), Folder_E,
                                Folder_Info_G, tr("Folder info"), Icon_Folder_Open);
    Folder_E->setObjectName("Folder_E");
    Group_TabSheet = Make_Page(Pages, "Group_TabSheet", Group_Info_Image, Group_L, tr("Group"), Group_E,
                               Group_Info_G, tr("Group info"), Icon_Group_Open);
    Group_E->setObjectName("Group_E");

    const struct {
        QLineEdit** edit;
        const char* name;
        QString title;
    } file_rows[] = {{&File_Type_E, "File_Type_E", tr("File type")},
                     {&Date_E, "Date_E", tr("Change date")},
                     {&Size_E, "Size_E", tr("Size")},
                     {&Disk_E, "Disk_E", tr("Disk")},
                     {&Path_E, "Path_E", tr("Path")}};
    int k = 0;
    for (const auto& r : file_rows) {
        auto* l = new QLabel(r.title, File_Info_G);
        l->setGeometry(10, 16 + 21 * k, 80, 18);
        *r.edit = Borderless(File_Info_G, r.name);
        (*r.edit)->setGeometry(Field_Left, 16 + 21 * k, 340 - Field_Left, 18);
        ++k;
    }
    auto rows = [](QGroupBox* box, int count, QVector<QLabel*>& labels, QVector<QLineEdit*>& edits) {
        for (int i = 0; i < count; ++i) {
            auto* l = new QLabel(box);
            l->setObjectName(QString("Row_L%1").arg(i));
            l->setGeometry(10, 16 + 21 * i, 80, 18);
            auto* e = Borderless(box, "Row_E");
            e->setObjectName(QString("Row_E%1").arg(i));
            e->setGeometry(Field_Left, 16 + 21 * i, 340 - Field_Left, 18);
            labels << l;
            edits << e;
        }
    };
    rows(Folder_Info_G, 4, Folder_Row_L, Folder_Row_E);
    rows(Group_Info_G, 3, Group_Row_L, Group_Row_E);

    Pages->addTab(File_TabSheet, tr("File"));
    Pages->addTab(Folder_TabSheet, tr("Folder"));
    Pages->addTab(Group_TabSheet, tr("Group"));

    Ok_B = new QPushButton(tr("OK"), this);
    Ok_B->setObjectName("Ok_B");
    Ok_B->setDefault(true);
    Ok_B->setGeometry(290, 206, 78, 26);
    connect(Ok_B, &QPushButton::clicked, this, &QDialog::accept);
}

void TFile_Property::Show_Page(QWidget* page, const QString& title) {
    // Only the shown page keeps its tab; the others are hidden, not deleted.
    while (Pages->count() > 0) Pages->removeTab(0);
    for (QWidget* p : {File_TabSheet, Folder_TabSheet, Group_TabSheet}) p->hide();
    Pages->addTab(page, title);
    page->show();
    Pages->setCurrentWidget(page);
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
        File_Info_Image->setPixmap(rec.Icon.pixmap(32, 32));
    }
    Show_Page(File_TabSheet, title);
    exec();
}

void TFile_Property::Fill_Rows(const TFolder_Info_Rec& rec, const QVector<QLabel*>& labels,
                               const QVector<QLineEdit*>& edits) {
    // Lines beyond the rows are ignored; rows without a line keep their text.
    std::vector<std::string> titles = Split_Lines(rec.Titles.toStdString());
    std::vector<std::string> values = Split_Lines(rec.Values.toStdString());
    for (size_t k = 0; k < titles.size() && k < size_t(labels.size()); ++k)
        labels[k]->setText(QString::fromStdString(titles[k]));
    for (size_t k = 0; k < values.size() && k < size_t(edits.size()); ++k)
        edits[k]->setText(QString::fromStdString(values[k]));
}

void TFile_Property::Show_Folder_Properties(const TFolder_Info_Rec& rec, const QString& title) {
    Folder_L->setText(title);
    Folder_E->setText(rec.Name);
    Fill_Rows(rec, Folder_Row_L, Folder_Row_E);
    Show_Page(Folder_TabSheet, title);
    exec();
}

void TFile_Property::Show_Group_Properties(const TGroup_Info_Rec& rec, const QString& title) {
    Group_L->setText(title);
    Group_E->setText(rec.Name);
    Fill_Rows(rec, Group_Row_L, Group_Row_E);
    Show_Page(Group_TabSheet, title);
    exec();
}

TFile_Property& File_Property(QWidget* parent) {
    static QPointer<TFile_Property> instance;
    if (!instance) {
        instance = new TFile_Property(parent);
        Apply_Form_Language(instance); // a window made after start-up still speaks the language
    }
    return *instance;
}

} // namespace zavrin
