/*
 * Builds the framed panel and keeps the info rows shown in it. The rows live in two parallel
 * string lists, joined with plain line breaks for the two labels and with CR LF for the texts
 * handed out. A caller clears the rows and then adds them one by one, while the picture and the
 * title lines are set apart from them and stay until set again.
 */
#include "U_CD_Quick_Info_Panel.h"

#include "U_CD_Screen.h"
#include "app/U_CD_Messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zavrin {

TQuick_Info_Panel::TQuick_Info_Panel(QWidget* parent) : QFrame(parent) {
    setObjectName("Quick_Info_Panel");
    setFrameShape(QFrame::StyledPanel);
    setMinimumHeight(130);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 2, 2, 2);
    auto* caption = new QLabel(QString::fromStdString(Cap_Text(cap_Quick_Info)), this);
    caption->setObjectName("Quick_Info_L");
    Close_B = new QToolButton(this);
    Close_B->setObjectName("Close_Quick_Info_B");
    Close_B->setAutoRaise(true);
    Close_B->setIcon(Load_Icon(20, 3));
    Close_B->setIconSize(QSize(16, 16));
    header->addWidget(caption, 1);
    header->addWidget(Close_B);

    Body_W = new QWidget(this);
    Body_W->setObjectName("Quick_Info_Body");
    Info_Image = new QLabel(Body_W);
    Info_Image->setObjectName("Info_Image");
    Info_Image->setFixedSize(32, 32);
    // Line edits dressed as labels: no frame, a transparent base and no focus. Unlike a label, a
    // line edit does not ask for more width when its text is long. Body_W must exist before this
    // is called, as it becomes the parent.
    auto read_only = [this](const char* name) {
        auto* e = new QLineEdit(Body_W);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setFrame(false);
        e->setFocusPolicy(Qt::NoFocus);
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        e->setPalette(pal);
        return e;
    };
    Selected_Title_E = read_only("Selected_Title_E");
    Selected_Name_E = read_only("Selected_Name_E");
    QFont bold = Selected_Name_E->font();
    bold.setBold(true);
    Selected_Name_E->setFont(bold);
    Info_Memo_Param = new QLabel(Body_W);
    Info_Memo_Param->setObjectName("Info_Memo_Param");
    Info_Memo_Param->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Info_Memo_Value = new QLabel(Body_W);
    Info_Memo_Value->setObjectName("Info_Memo_Value");
    Info_Memo_Value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Info_Memo_Value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* grid = new QGridLayout(Body_W);
    grid->setContentsMargins(4, 2, 4, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    grid->addWidget(Info_Image, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(Selected_Title_E, 0, 1, 1, 2);
    grid->addWidget(Selected_Name_E, 1, 1, 1, 2);
    // Row titles span columns 0 and 1, under the picture and the start of the title lines; the
    // values get column 2, which takes the spare width.
    grid->addWidget(Info_Memo_Param, 2, 0, 1, 2);
    grid->addWidget(Info_Memo_Value, 2, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(Body_W, 1);
}

void TQuick_Info_Panel::Set_Picture(const QIcon& icon) {
    if (icon.isNull())
        Info_Image->clear();
    else
        Info_Image->setPixmap(icon.pixmap(32, 32));
}

void TQuick_Info_Panel::Set_Title(const QString& title, const QString& name) {
    Selected_Title_E->setText(title);
    Selected_Name_E->setText(name);
    // Setting a text leaves the cursor at its end, so a text wider than the field would show its
    // tail. Position 0 brings the beginning into view.
    Selected_Title_E->setCursorPosition(0);
    Selected_Name_E->setCursorPosition(0);
}

// Lists and labels are emptied together, because the next added row rebuilds both labels from the
// lists. The title and name lines are left alone.
void TQuick_Info_Panel::Clear_Rows() {
    Titles.clear();
    Values.clear();
    Info_Memo_Param->clear();
    Info_Memo_Value->clear();
}

// Both lists grow by one on each call, so line n of the titles faces line n of the values. An
// empty value still takes its line; a value with a line break in it would push the later ones out
// of step.
void TQuick_Info_Panel::Add_Info_Row(const QString& title, const QString& value) {
    Titles << title;
    Values << value;
    Info_Memo_Param->setText(Titles.join('\n'));
    Info_Memo_Value->setText(Values.join('\n'));
}

QString TQuick_Info_Panel::Title() const {
    return Selected_Title_E->text();
}

QString TQuick_Info_Panel::Name() const {
    return Selected_Name_E->text();
}

QString TQuick_Info_Panel::Row_Titles() const {
    return Titles.join("\r\n");
}

QString TQuick_Info_Panel::Row_Values() const {
    return Values.join("\r\n");
}

} // namespace zavrin
