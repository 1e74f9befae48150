/*
 * Shows what differs between a stored disk and its new reading, and asks whether to store it.
 * Confirm_Disk_Changes builds the dialog on the stack and blocks in exec, so the caller's change
 * list outlives the table model, which holds only a reference to it. The figures above the table
 * are built once as text, while the rows are turned into text one cell at a time as the view asks
 * for them. That keeps opening cheap for long lists.
 */
#include "U_CD_Disk_Changes_Dialog.h"

#include "app/U_CD_Messages.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace zavrin {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Writes the digits the way the default locale groups them, so 1234567 reads 1,234,567 under
// English settings.
std::string Count_Str(int64_t n) {
    return QLocale().toString(qlonglong(n)).toStdString();
}

QString Change_Name(TChange_Kind kind) {
    switch (kind) {
    case TChange_Kind::Added:
        return Q(Cap_Text(cap_Change_Added));
    case TChange_Kind::Removed:
        return Q(Cap_Text(cap_Change_Removed));
    case TChange_Kind::Changed:
        return Q(Cap_Text(cap_Change_Changed));
    case TChange_Kind::Moved:
        break;
    }
    // Moved leaves the switch to end here, which gives the function a return on every path.
    return Q(Cap_Text(cap_Change_Moved));
}

// A text from a language file whose placeholders differ falls back to the plain figures.
QString Format_Or_Join(TCap_Id id, std::initializer_list<TFormat_Arg> args) {
    // The fallback keeps the order of the arguments: "12" and "3" come out as "12, 3".
    try {
        return Q(Format_Text(Cap_Text(id), args));
    } catch (const TFormat_Error&) {
        QStringList parts;
        for (const TFormat_Arg& a : args) parts << Q(a.Is_Integer() ? std::to_string(a.Integer()) : a.Text());
        return parts.join(", ");
    }
}

QString Counts_Text(const TDisk_Changes& c) {
    // Without a difference the text is this single line, and the unchanged counts are left out
    // too.
    if (!c.Any()) return Q(Cap_Text(cap_Changes_None));
    QStringList lines;
    lines << Format_Or_Join(cap_Changes_Added, {Count_Str(c.Added.Files), Count_Str(c.Added.Folders),
                                                Size_Auto_Str(double(c.Added.Bytes))});
    lines << Format_Or_Join(cap_Changes_Removed, {Count_Str(c.Removed.Files), Count_Str(c.Removed.Folders),
                                                  Size_Auto_Str(double(c.Removed.Bytes))});
    // Changed entries are counted as files only, and the unchanged line below has no bytes, so
    // these two pass fewer arguments than the others.
    lines << Format_Or_Join(cap_Changes_Changed,
                            {Count_Str(c.Changed.Files), Size_Auto_Str(double(c.Changed.Bytes))});
    lines << Format_Or_Join(cap_Changes_Moved, {Count_Str(c.Moved.Files), Count_Str(c.Moved.Folders),
                                                Size_Auto_Str(double(c.Moved.Bytes))});
    lines << Format_Or_Join(cap_Changes_Unchanged,
                            {Count_Str(c.Unchanged.Files), Count_Str(c.Unchanged.Folders)});
    return lines.join("\n");
}

} // namespace

// A flat table: a valid parent is a cell, and cells have no children, so it gets 0 rows.
int TDisk_Changes_Model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_changes.Entries.size());
}

int TDisk_Changes_Model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Column_Count;
}

// Formats one cell on request and keeps nothing. The tooltip repeats the display text, which lets
// a cut-off path be read in full.
QVariant TDisk_Changes_Model::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TChange_Entry& e = m_changes.Entries[size_t(index.row())];
    if (role == Qt::TextAlignmentRole && index.column() == col_Size)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case col_Change:
        return Change_Name(e.Change);
    case col_Path:
        // The trailing slash tells a folder from a file, since no other column says so; a folder's
        // size stays blank.
        return Q(e.Path) + (e.Is_Folder ? "/" : "");
    case col_Size:
        return e.Is_Folder ? QString() : Q(Size_Kb_Str(e.Size));
    case col_Date:
        return Q(Date_Time_Str(e.Date));
    case col_Before:
        // What stood here before depends on the kind: a moved entry gives its old path, a changed
        // one its old size and date, and added or removed entries leave the cell empty.
        if (e.Change == TChange_Kind::Moved) return Q(e.Old_Path);
        if (e.Change == TChange_Kind::Changed)
            return Q(Size_Kb_Str(e.Old_Size) + ", " + Date_Time_Str(e.Old_Date));
        return {};
    }
    return {};
}

QVariant TDisk_Changes_Model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The order must follow TColumn, because the section number is the index into this array.
    static const TCap_Id titles[] = {cap_Changes_Column_Change, cap_Changes_Column_Path,
                                     cap_Changes_Column_Size, cap_Changes_Column_Date,
                                     cap_Changes_Column_Before};
    return section >= 0 && section < Column_Count ? Q(Cap_Text(titles[section])) : QVariant();
}

TDisk_Changes_Dialog::TDisk_Changes_Dialog(const std::string& disk_name, const TDisk_Changes& changes,
                                           QWidget* parent)
    : QDialog(parent) {
    setObjectName("Disk_Changes");
    setWindowTitle(Q(Cap_Text(cap_Changes_Caption)));
    setModal(true);
    Title_L = new QLabel(Format_Or_Join(cap_Changes_Title, {disk_name}), this);
    Title_L->setObjectName("Title_L");
    // Plain text keeps a disk name such as "<b>1" from being read as markup.
    Title_L->setTextFormat(Qt::PlainText);
    Title_L->setWordWrap(true);
    Counts_L = new QLabel(Counts_Text(changes), this);
    Counts_L->setObjectName("Counts_L");
    Counts_L->setTextFormat(Qt::PlainText);
    Model = new TDisk_Changes_Model(changes, this);
    Changes_V = new QTableView(this);
    Changes_V->setObjectName("Changes_V");
    // The model has to be set before the path column's resize mode below, as the header has no
    // sections until then.
    Changes_V->setModel(Model);
    Changes_V->setSelectionBehavior(QAbstractItemView::SelectRows);
    Changes_V->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Changes_V->setWordWrap(false);
    Changes_V->verticalHeader()->hide();
    // Fixed row heights and no content sizing: a list of any length opens at once.
    Changes_V->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Changes_V->horizontalHeader()->setSectionResizeMode(TDisk_Changes_Model::col_Path, QHeaderView::Stretch);
    // With nothing to list, the empty table is hidden and the window shrinks to its size hint at
    // the end.
    Changes_V->setVisible(changes.Any());
    auto* buttons = new QDialogButtonBox(this);
    Store_B = buttons->addButton(Q(Cap_Text(cap_Button_Store)), QDialogButtonBox::AcceptRole);
    Store_B->setObjectName("Store_B");
    Cancel_B = buttons->addButton(Q(Cap_Text(cap_Button_Cancel)), QDialogButtonBox::RejectRole);
    Cancel_B->setObjectName("Cancel_B");
    Store_B->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Title_L);
    layout->addWidget(Counts_L);
    layout->addWidget(Changes_V, 1);
    layout->addWidget(buttons);
    resize(changes.Any() ? QSize(720, 460) : sizeHint());
}

bool Confirm_Disk_Changes(QWidget* parent, const std::string& disk_name, const TDisk_Changes& changes) {
    // Escape and closing the window count as a rejection, so only an accepted dialog returns true.
    TDisk_Changes_Dialog dialog(disk_name, changes, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace zavrin
