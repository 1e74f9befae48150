/*
 * Builds and runs the form for a disk's name, group, read-only info and description. The
 * constructor creates all widgets and the page layout first and calls Init_Attr_Frame last,
 * because arranging the info needs both. Set_Info_Shown records the state, swaps the two mode
 * buttons and lets Arrange_Info trade height between the info box and the description. The group
 * box is filled from the group list with ids as item data; free text typed there becomes a real
 * selection only when Ensure_Group runs, so call that before reading Selected_Group_Id.
 */
#include "U_CD_Disks_Attr.h"

#include "U_CD_Info_Field.h"
#include "U_CD_Screen.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zavrin {

namespace {

constexpr int Icon_Logo = 0;
// The description's least height in lines, so four lines show without scrolling.
constexpr int Descript_Lines = 4;

// Asks for its least height only, so the dialog's size follows the lines it is given.
class TDescript_Edit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    // The width is the base class's own; the height is whatever Arrange_Info last set as the
    // minimum.
    QSize sizeHint() const override { return {QPlainTextEdit::sizeHint().width(), minimumHeight()}; }
};

// The object name is also a lookup key: the constructor finds one of these labels again by it.
QLabel* Title(QWidget* parent, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TDisks_Attr_Frame::TDisks_Attr_Frame(QWidget* parent) : QWidget(parent) {
    setObjectName("Disks_Attr_Frame");

    Main_P = new QGroupBox(tr("Disk properties"), this);
    Main_P->setObjectName("Main_P");
    Disk_Info_Image = new QLabel(Main_P);
    Disk_Info_Image->setObjectName("Disk_Info_Image");
    Disk_Info_Image->setFixedSize(32, 32);
    Disk_Name_L = Title(Main_P, "Disk_Name_L", tr("Disk &name"));
    Disk_Name_E = new QLineEdit(Main_P);
    Disk_Name_E->setObjectName("Disk_Name_E");
    Disk_Name_E->setMaxLength(255);
    Disk_Name_L->setBuddy(Disk_Name_E);
    Heading_L = Title(Main_P, "Heading_L", tr("&Group"));
    Heading_Combo = new QComboBox(Main_P);
    Heading_Combo->setObjectName("Heading_Combo");
    Heading_Combo->setEditable(true);
    // Enter must not add the typed text as an item without an id; Ensure_Group decides what the
    // text means.
    Heading_Combo->setInsertPolicy(QComboBox::NoInsert);
    Heading_Combo->setMinimumContentsLength(16);
    // Sizes the box by the 16 characters set above, so a long group name does not widen the
    // dialog.
    Heading_Combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Heading_L->setBuddy(Heading_Combo);
    auto* main_grid = new QGridLayout(Main_P);
    main_grid->addWidget(Disk_Info_Image, 0, 0, 2, 1, Qt::AlignTop);
    main_grid->addWidget(Disk_Name_L, 0, 1);
    main_grid->addWidget(Disk_Name_E, 1, 1);
    main_grid->addWidget(Heading_L, 0, 2);
    main_grid->addWidget(Heading_Combo, 1, 2);
    main_grid->setColumnStretch(1, 1);
    main_grid->setColumnStretch(2, 1);

    Sub_Group = new QGroupBox(tr("Disk info"), this);
    Sub_Group->setObjectName("Sub_Group");
    auto* info_grid = new QGridLayout(Sub_Group);
    info_grid->setVerticalSpacing(2);
    // Puts a title at the given column and its value in the next one: row 1, column 2 places the
    // title in column 2 and the value in column 3. Only the value is returned.
    auto field = [&](const char* title_name, const QString& caption, const char* name, int row, int column) {
        QLabel* title = Title(Sub_Group, title_name, caption);
        auto* value = new TInfo_Field(Sub_Group);
        value->setObjectName(QString::fromLatin1(name));
        value->Set_Max_Chars(24);
        info_grid->addWidget(title, row, column);
        info_grid->addWidget(value, row, column + 1);
        return value;
    };
    Volume_Label_E = field("Volume_Label_L", tr("Label"), "Volume_Label_E", 0, 0);
    CD_SN_E = field("CD_SN_L", tr("S/N"), "CD_SN_E", 1, 0);
    File_System_E = field("File_System_L", tr("File system"), "File_System_E", 2, 0);
    Loading_Date_E = field("Loading_Date_L", tr("Loading date"), "Loading_Date_E", 0, 2);
    Used_Size_L = field("Used_Size_Title_L", tr("Size used"), "Used_Size_L", 1, 2);
    Free_Space_L = field("Free_Space_Title_L", tr("Size free"), "Free_Space_L", 2, 2);
    PhysCD_Type_Title_L = Title(Sub_Group, "PhysCD_Type_Title_L", tr("media type"));
    PhysCD_Type_L = Title(Sub_Group, "PhysCD_Type_L", "-");
    PhysCD_Type_L->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info_grid->addWidget(PhysCD_Type_Title_L, 3, 2);
    info_grid->addWidget(PhysCD_Type_L, 3, 3);
    // Each column as wide as its widest value; spare room goes to the right.
    info_grid->setColumnStretch(4, 1);
    Free_Space_L->hide();
    // The field helper does not hand out its title label, so it is looked up by object name; title
    // and value have to be hidden together.
    Sub_Group->findChild<QLabel*>("Free_Space_Title_L")->hide();
    PhysCD_Type_Title_L->hide();
    PhysCD_Type_L->hide();

    Descript_P = new QWidget(this);
    Descript_P->setObjectName("Descript_P");
    auto* d_layout = new QVBoxLayout(Descript_P);
    d_layout->setContentsMargins(0, 0, 0, 0);
    d_layout->setSpacing(2);
    CD_Descript_L = Title(Descript_P, "CD_Descript_L", tr("&Description"));
    d_layout->addWidget(CD_Descript_L);
    CD_Descript_E = new TDescript_Edit(Descript_P);
    CD_Descript_E->setObjectName("CD_Descript_E");
    CD_Descript_E->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of typing a tab into the description.
    CD_Descript_E->setTabChangesFocus(true);
    CD_Descript_L->setBuddy(CD_Descript_E);
    d_layout->addWidget(CD_Descript_E, 1);

    A_Mode_B = new QPushButton(tr("&Show disk info"), this);
    A_Mode_B->setObjectName("A_Mode_B");
    S_Mode_B = new QPushButton(tr("&Hide disk info"), this);
    S_Mode_B->setObjectName("S_Mode_B");
    // The clicked button is hidden by the switch, so focus goes to the one that takes its place
    // and the keyboard user can toggle back at once.
    connect(A_Mode_B, &QPushButton::clicked, this, [this] {
        Set_Info_Shown(true);
        S_Mode_B->setFocus();
    });
    connect(S_Mode_B, &QPushButton::clicked, this, [this] {
        Set_Info_Shown(false);
        A_Mode_B->setFocus();
    });

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(Main_P);
    page->addWidget(Sub_Group);
    page->addWidget(Descript_P, 1);
    page->addWidget(A_Mode_B);
    page->addWidget(S_Mode_B);
    Init_Attr_Frame();
}

void TDisks_Attr_Frame::Init_Attr_Frame() {
    Set_Info_Shown(true);
    QIcon logo = Load_Icon(Icon_Logo, 1);
    // A missing icon leaves the label blank but still 32 by 32, so the grid does not shift.
    if (!logo.isNull()) Disk_Info_Image->setPixmap(logo.pixmap(32, 32));
}

// The flag is set before Arrange_Info, which reads it. One of the two mode buttons is visible at a
// time.
void TDisks_Attr_Frame::Set_Info_Shown(bool shown) {
    Shown = shown;
    S_Mode_B->setVisible(shown);
    A_Mode_B->setVisible(!shown);
    Arrange_Info();
}

void TDisks_Attr_Frame::Arrange_Info() {
    // The description takes the room that the disk info frees, so the dialog keeps its size.
    const int lines =
        CD_Descript_E->fontMetrics().lineSpacing() * Descript_Lines + 2 * CD_Descript_E->frameWidth() + 8;
    // With a line spacing of 16 and a frame of 1, four lines need 4 * 16 + 2 * 1 + 8 = 74 pixels.
    int least = lines;
    int width = 0;
    if (!Shown) {
        // Hiding the box also removes one layout gap, so both are added: 74 with a box of 110 and
        // a spacing of 6 gives 190. The box's width is kept as a minimum as well, or the dialog
        // could become narrower.
        least += Sub_Group->sizeHint().height() + layout()->spacing();
        width = Sub_Group->sizeHint().width();
    }
    CD_Descript_E->setMinimumHeight(least);
    Descript_P->setMinimumWidth(width);
    Sub_Group->setVisible(Shown);
}

void TDisks_Attr_Frame::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Line height and the box's size hint both depend on the font, so the minimums are worked out
    // again.
    if (event->type() == QEvent::FontChange) Arrange_Info();
}

// Clearing drops the current selection, so a caller that wants a certain group selects it by id
// afterwards, as Ensure_Group does.
void TDisks_Attr_Frame::Fill_Groups() {
    Heading_Combo->clear();
    for (const TGroup_Item& g : Group_Items()) Heading_Combo->addItem(QString::fromStdString(g.Name), g.Id);
}

// An unknown id falls back to the first group. In an empty list the index stays -1, which clears
// the selection.
void TDisks_Attr_Frame::Select_Group(int32_t id) {
    int index = Heading_Combo->findData(id);
    if (index < 0 && Heading_Combo->count() > 0) index = 0;
    Heading_Combo->setCurrentIndex(index);
}

// Returns 0 when nothing is selected, and the id of the current item even if other text has been
// typed over it.
int32_t TDisks_Attr_Frame::Selected_Group_Id() const {
    int index = Heading_Combo->currentIndex();
    return index >= 0 ? Heading_Combo->itemData(index).toInt() : 0;
}

int32_t TDisks_Attr_Frame::First_Group_Id() const {
    return Heading_Combo->count() > 0 ? Heading_Combo->itemData(0).toInt() : 0;
}

void TDisks_Attr_Frame::Ensure_Group() {
    // In an editable box the text and the current index can disagree: after typing, the index may
    // still point to the earlier item.
    const QString typed = Heading_Combo->currentText();
    const int index = Heading_Combo->currentIndex();
    // An item counts as selected while the edit still shows its text.
    if (index >= 0 && Heading_Combo->itemText(index) == typed) return;
    std::vector<TGroup_Item> items;
    // The items are copied in the box's own order, so the position found is also the index to
    // select.
    for (int i = 0; i < Heading_Combo->count(); ++i)
        items.push_back({Heading_Combo->itemData(i).toInt(), Heading_Combo->itemText(i).toStdString()});
    int found = Find_Group_Item(items, typed.toStdString());
    if (found >= 0) {
        Heading_Combo->setCurrentIndex(found);
        return;
    }
    // An id of -1 means no group came of the text, and the first group is chosen instead.
    int32_t id = Add_Group(typed.toStdString());
    if (id == -1) {
        Select_Group(First_Group_Id());
    } else {
        // The list is read again so the new group takes its place in the stored order; it is then
        // selected by id, as its position is not known.
        Fill_Groups();
        Select_Group(id);
    }
}

QString TDisks_Attr_Frame::Description() const {
    // Stored descriptions break their lines with CR LF, as the default description does.
    QString text = CD_Descript_E->toPlainText();
    // The edit's plain text separates lines with a bare LF, so no CR is doubled: "a\nb" becomes
    // "a\r\nb".
    text.replace("\n", "\r\n");
    return text;
}

void TDisks_Attr_Frame::Set_Description(const QString& text) {
    QString plain = text;
    // Reverses the conversion made by Description; text that already uses a bare LF passes through
    // unchanged.
    plain.replace("\r\n", "\n");
    CD_Descript_E->setPlainText(plain);
}

} // namespace zavrin
