#include "U_CD_Disks_Attr.h"

#include "U_CD_Screen.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zavrin {

namespace {

constexpr int Icon_Logo = 0;
constexpr int Descript_Top = 185;
constexpr int Descript_Height = 81;
constexpr int Sub_Group_Height = 118;

QLineEdit* Field(QWidget* parent, const char* name, const QString& title, int x, int y, int w) {
    auto* label = new QLabel(title, parent);
    label->setObjectName(QString::fromLatin1(name) + "_Title");
    label->setGeometry(x, y, 82, 20);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setGeometry(x + 84, y, w, 20);
    return edit;
}

} // namespace

TDisks_Attr_Frame::TDisks_Attr_Frame(QWidget* parent) : QWidget(parent) {
    setObjectName("Disks_Attr_Frame");
    setFixedSize(400, 296);

    Main_P = new QGroupBox(tr("Disk properties"), this);
    Main_P->setObjectName("Main_P");
    Main_P->setGeometry(3, 0, 393, 60);
    Disk_Info_Image = new QLabel(Main_P);
    Disk_Info_Image->setObjectName("Disk_Info_Image");
    Disk_Info_Image->setGeometry(8, 20, 32, 32);
    auto* name_l = new QLabel(tr("Disk name"), Main_P);
    name_l->setGeometry(48, 14, 160, 16);
    Disk_Name_E = new QLineEdit(Main_P);
    Disk_Name_E->setObjectName("Disk_Name_E");
    Disk_Name_E->setMaxLength(255);
    Disk_Name_E->setGeometry(48, 31, 170, 22);
    auto* group_l = new QLabel(tr("Group"), Main_P);
    group_l->setGeometry(226, 14, 160, 16);
    Heading_Combo = new QComboBox(Main_P);
    Heading_Combo->setObjectName("Heading_Combo");
    Heading_Combo->setEditable(true);
    Heading_Combo->setInsertPolicy(QComboBox::NoInsert);
    Heading_Combo->setGeometry(226, 31, 160, 22);

    Sub_Group = new QGroupBox(tr("Disk info"), this);
    Sub_Group->setObjectName("Sub_Group");
    Sub_Group->setGeometry(3, 63, 394, Sub_Group_Height);
    Volume_Label_E = Field(Sub_Group, "Volume_Label_E", tr("Label"), 8, 20, 100);
    CD_SN_E = Field(Sub_Group, "CD_SN_E", tr("S/N"), 8, 44, 100);
    File_System_E = Field(Sub_Group, "File_System_E", tr("File system"), 8, 68, 100);
    Loading_Date_E = Field(Sub_Group, "Loading_Date_E", tr("Loading date"), 200, 20, 100);
    Used_Size_L = Field(Sub_Group, "Used_Size_L", tr("Size used"), 200, 44, 100);
    Free_Space_L = Field(Sub_Group, "Free_Space_L", tr("Size free"), 200, 68, 100);
    Free_Space_L->hide();
    Sub_Group->findChild<QLabel*>("Free_Space_L_Title")->hide();
    auto* type_title = new QLabel(tr("media type"), Sub_Group);
    type_title->setObjectName("PhysCD_Type_L_Title");
    type_title->setGeometry(200, 92, 82, 20);
    type_title->hide();
    PhysCD_Type_L = new QLabel("-", Sub_Group);
    PhysCD_Type_L->setObjectName("PhysCD_Type_L");
    PhysCD_Type_L->setGeometry(284, 92, 100, 20);
    PhysCD_Type_L->hide();

    Descript_P = new QWidget(this);
    Descript_P->setObjectName("Descript_P");
    auto* d_layout = new QVBoxLayout(Descript_P);
    d_layout->setContentsMargins(3, 0, 3, 0);
    d_layout->setSpacing(2);
    d_layout->addWidget(new QLabel(tr("Description"), Descript_P));
    CD_Descript_E = new QPlainTextEdit(Descript_P);
    CD_Descript_E->setObjectName("CD_Descript_E");
    CD_Descript_E->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d_layout->addWidget(CD_Descript_E, 1);

    A_Mode_B = new QPushButton(tr("Show disk info"), this);
    A_Mode_B->setObjectName("A_Mode_B");
    A_Mode_B->setGeometry(3, 270, 394, 24);
    S_Mode_B = new QPushButton(tr("Hide disk info"), this);
    S_Mode_B->setObjectName("S_Mode_B");
    S_Mode_B->setGeometry(3, 270, 394, 24);
    connect(A_Mode_B, &QPushButton::clicked, this, [this] {
        Set_Info_Shown(true);
        S_Mode_B->setFocus();
    });
    connect(S_Mode_B, &QPushButton::clicked, this, [this] {
        Set_Info_Shown(false);
        A_Mode_B->setFocus();
    });
    Init_Attr_Frame();
}

void TDisks_Attr_Frame::Init_Attr_Frame() {
    Set_Info_Shown(true);
    for (QLineEdit* e : {Volume_Label_E, CD_SN_E, File_System_E, Loading_Date_E, Used_Size_L, Free_Space_L})
        e->setFrame(false);
    QIcon logo = Load_Icon(Icon_Logo, 1);
    if (!logo.isNull()) Disk_Info_Image->setPixmap(logo.pixmap(32, 32));
}

void TDisks_Attr_Frame::Set_Info_Shown(bool shown) {
    Shown = shown;
    S_Mode_B->setVisible(shown);
    A_Mode_B->setVisible(!shown);
    Arrange_Info();
}

void TDisks_Attr_Frame::Arrange_Info() {
    Sub_Group->setVisible(Shown);
    if (Shown)
        Descript_P->setGeometry(3, Descript_Top, 394, Descript_Height);
    else
        Descript_P->setGeometry(3, Descript_Top - Sub_Group_Height, 394, Descript_Height + Sub_Group_Height);
}

void TDisks_Attr_Frame::Fill_Groups() {
    Heading_Combo->clear();
    for (const TGroup_Item& g : Group_Items()) Heading_Combo->addItem(QString::fromStdString(g.Name), g.Id);
}

void TDisks_Attr_Frame::Select_Group(int32_t id) {
    int index = Heading_Combo->findData(id);
    if (index < 0 && Heading_Combo->count() > 0) index = 0;
    Heading_Combo->setCurrentIndex(index);
}

int32_t TDisks_Attr_Frame::Selected_Group_Id() const {
    int index = Heading_Combo->currentIndex();
    return index >= 0 ? Heading_Combo->itemData(index).toInt() : 0;
}

int32_t TDisks_Attr_Frame::First_Group_Id() const {
    return Heading_Combo->count() > 0 ? Heading_Combo->itemData(0).toInt() : 0;
}

void TDisks_Attr_Frame::Ensure_Group() {
    const QString typed = Heading_Combo->currentText();
    const int index = Heading_Combo->currentIndex();
    // An item counts as selected while the edit still shows its text.
    if (index >= 0 && Heading_Combo->itemText(index) == typed) return;
    std::vector<TGroup_Item> items;
    for (int i = 0; i < Heading_Combo->count(); ++i)
        items.push_back({Heading_Combo->itemData(i).toInt(), Heading_Combo->itemText(i).toStdString()});
    int found = Find_Group_Item(items, typed.toStdString());
    if (found >= 0) {
        Heading_Combo->setCurrentIndex(found);
        return;
    }
    int32_t id = Add_Group(typed.toStdString());
    if (id == -1) {
        Select_Group(First_Group_Id());
    } else {
        Fill_Groups();
        Select_Group(id);
    }
}

QString TDisks_Attr_Frame::Description() const {
    // Stored descriptions break their lines with CR LF, as the default description does.
    QString text = CD_Descript_E->toPlainText();
    text.replace("\n", "\r\n");
    return text;
}

void TDisks_Attr_Frame::Set_Description(const QString& text) {
    QString plain = text;
    plain.replace("\r\n", "\n");
    CD_Descript_E->setPlainText(plain);
}

} // namespace zavrin
