/*
 * Carries out two commands of the main window: comparing a medium with the catalogue's tables of
 * its disk, and finding files that are stored more than once. Verify_Selected_Disk reads the
 * tables, asks for the source, runs the comparison under the progress window and shows a modal
 * report. Find_Duplicates_In collects sets of copies on a worker and hands them to a modeless
 * window, from which Go_To leads back to a file in the main window. The question dialogs and the
 * duplicates window are created once and reused, so their texts and state are set again on each
 * run.
 */
#include "U_CD_Verify_Commands.h"

#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Browser.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_Export_Commands.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Language.h"
#include "U_CD_Main.h"
#include "U_CD_Search_Pane.h"
#include "U_CD_Source_Chooser.h"
#include "U_CD_Sources.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Messages.h"
#include "report/U_CD_Export.h"
#include "report/U_CD_Report_Data.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"
#include "store/U_CD_Hash_Table.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace zavrin {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString Cap(TCap_Id id) {
    return Q(Cap_Text(id));
}

// Digits are grouped as the user's locale does, so 1234567 becomes "1,234,567" in an English one.
// The result goes into the captions as a text argument, not as an integer.
std::string Count_Str(int64_t n) {
    return QLocale().toString(qlonglong(n)).toStdString();
}

// A language file's text whose placeholders differ falls back to the plain values.
std::string Format_Or_Join(TCap_Id id, std::initializer_list<TFormat_Arg> args) {
    // If the placeholders do not fit, the wording is lost but the values stay: the arguments
    // "Backup" and 3 give "Backup, 3". A faulty language file thus cannot stop a command.
    try {
        return Format_Text(Cap_Text(id), args);
    } catch (const TFormat_Error&) {
        std::string out;
        for (const TFormat_Arg& a : args)
            out += (out.empty() ? "" : ", ") + (a.Is_Integer() ? std::to_string(a.Integer()) : a.Text());
        return out;
    }
}

// A name from a medium is text: a line break or a tab in it must not split the saved report's lines.
std::string Line_Safe(const std::string& text) {
    // "a<tab>b" becomes "a?b". The cast matters: where char is signed, the bytes of a UTF-8 letter
    // are negative and would all count as below 0x20.
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

std::string Kind_Text(TVerify_Kind kind) {
    switch (kind) {
    case TVerify_Kind::Changed:
        return Cap_Text(cap_Verify_Changed);
    case TVerify_Kind::Missing:
        return Cap_Text(cap_Verify_Missing);
    case TVerify_Kind::Unreadable:
        return Cap_Text(cap_Verify_Unreadable);
    case TVerify_Kind::New:
        break;
    }
    return Cap_Text(cap_Verify_New);
}

std::string Detail_Text(const TVerify_Item& item) {
    // Only an unreadable file has a byte position to tell; an unreadable folder and the other
    // kinds show their detail alone.
    if (item.Kind == TVerify_Kind::Unreadable && !item.Is_Folder)
        return Format_Or_Join(cap_Verify_At_Byte, {item.Detail, Count_Str(item.Offset)});
    return item.Detail;
}

std::string Counts_Text(const TVerify_Report& r) {
    // The order of the six values is what the caption's placeholders refer to, so it must not
    // change without the language texts.
    return Format_Or_Join(cap_Verify_Counts,
                          {Count_Str(r.Files), Count_Str(r.Same), Count_Str(r.Changed), Count_Str(r.Missing),
                           Count_Str(r.Unreadable), Count_Str(r.New)});
}

void Center_On(QWidget& w, QWidget* owner) {
    // rect() starts at 0,0, so its centre is half the window's size. An owner centred at 800,500
    // and a window of 760 by 480, whose centre is 379,239, give the position 421,261. Without an
    // owner the window stays where it is.
    if (owner) w.move(owner->geometry().center() - w.rect().center());
}

} // namespace

// ---- Verify ------------------------------------------------------------------------------

TVerify_Source_Dialog::TVerify_Source_Dialog(QWidget* parent) : QDialog(parent) {
    // The widgets are created without texts. Apply_Texts sets them on each Ask, so a language
    // changed between two runs shows in the reused dialog.
    setObjectName("Verify_Source_Dialog");
    Disk_L = new QLabel(this);
    Disk_L->setObjectName("Disk_L");
    // A disk name is data; as plain text, a name with angle brackets is not taken for markup.
    Disk_L->setTextFormat(Qt::PlainText);
    Source_L = new QLabel(this);
    Source_L->setObjectName("Source_L");
    Source = new TSource_Chooser(this);
    Source_L->setBuddy(Source->Path_E);
    Store_CB = new QCheckBox(this);
    Store_CB->setObjectName("Store_CB");
    Status_L = new QLabel(this);
    Status_L->setObjectName("Status_L");
    QFont bold = Status_L->font();
    bold.setBold(true);
    Status_L->setFont(bold);
    // The accepted and rejected signals of this box stay unconnected. The buttons are wired one by
    // one below, so that OK does not close the dialog before the medium was checked.
    auto* buttons = new QDialogButtonBox(this);
    Ok_B = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    Ok_B->setObjectName("Ok_B");
    Ok_B->setDefault(true);
    Cancel_B = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    Cancel_B->setObjectName("Cancel_B");
    Cancel_B->setAutoDefault(false);

    auto* form = new QGridLayout;
    form->addWidget(Disk_L, 0, 0, 1, 2);
    form->addWidget(Source_L, 1, 0);
    form->addWidget(Source, 1, 1);
    form->setColumnStretch(1, 1);
    auto* page = new QVBoxLayout(this);
    page->addLayout(form);
    page->addWidget(Store_CB);
    page->addWidget(Status_L);
    page->addWidget(buttons);
    // The dialog follows its size hint, so it grows by itself when a longer status text or path
    // appears.
    page->setSizeConstraint(QLayout::SetFixedSize);

    // The OK button checks the medium first; a wrong one keeps the dialog open and says so.
    connect(Ok_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Ok_BClick(); }); });
    connect(Cancel_B, &QPushButton::clicked, this, &QDialog::reject);
    // A message about the source chosen before says nothing about the new one.
    connect(Source, &TSource_Chooser::Source_Chosen, this, [this] { Status_L->clear(); });
}

// Prepares the reused dialog for one disk and runs it; true when the user confirmed a medium that
// passed the check in Ok_BClick. Serial has to be set before exec(), because that check compares
// with it. The cast to uint32_t keeps the bits of a serial stored as a negative number: -2 stands
// for 4294967294.
bool TVerify_Source_Dialog::Ask(const std::string& disk_name, int32_t serial, bool has_checksums) {
    Apply_Texts(disk_name, has_checksums);
    Serial = serial;
    Source->Refresh_List();
    // A listed source that holds the disk already is chosen for the user, as the copy does.
    if (Check_Medium(Source->Source().toStdString(), uint32_t(serial)) != TMedium_Check::Right_Disk) {
        // The rows are resolved again into drives, as the chooser offers no access to its own
        // list; a row that no longer resolves is skipped. When no medium matches, the choice stays
        // as it was and the user can insert the disk or pick another source.
        std::vector<TDrive> listed;
        for (int i = 0; i < Source->Path_E->count(); ++i)
            if (auto d = Resolve_Source(Source->Path_E->itemText(i).toStdString())) listed.push_back(*d);
        if (auto root = Find_Medium(listed, uint32_t(serial)))
            Source->Path_E->setCurrentIndex(Source->Path_E->findText(Q(*root)));
    }
    // The reused dialog would otherwise open with the focus where the last run left it.
    Ok_B->setFocus();
    return exec() == QDialog::Accepted;
}

void TVerify_Source_Dialog::Apply_Texts(const std::string& disk_name, bool has_checksums) {
    setWindowTitle(Cap(cap_Verify_Caption));
    Disk_L->setText(Q(Format_Or_Join(cap_Verify_Disk, {disk_name})));
    Source_L->setText(Cap(cap_Verify_Source));
    Store_CB->setText(Cap(cap_Verify_Store));
    Ok_B->setText(Cap(cap_Button_OK));
    Cancel_B->setText(Cap(cap_Button_Cancel));
    // The box starts unchecked each time, so the answer given for one disk is not carried over to
    // the next. It is disabled when the disk has checksums already, and its tool tip then tells
    // why.
    Store_CB->setChecked(false);
    Store_CB->setEnabled(!has_checksums);
    Store_CB->setToolTip(has_checksums ? Cap(cap_Verify_Has_Checksums) : Cap(cap_Verify_Store_Hint));
    Status_L->setText(has_checksums ? QString() : Cap(cap_Verify_Without_Checksums));
    // The chooser's buttons speak as they do in the copy dialog, which asks for a medium alike.
    for (QPushButton* b : {Source->Image_B, Source->Folder_B}) {
        // The texts are looked up by object name, so the names Image_B and Folder_B given in
        // TSource_Chooser are also keys into the language file. An empty caption falls back to the
        // built-in text.
        const TCaption_Hint texts = Lng_Caption_Hint("Select_CDDrive", b->objectName().toStdString());
        b->setText(texts.Caption.empty() ? b == Source->Image_B ? tr("&Image...") : tr("&Folder...")
                                         : Q(texts.Caption));
    }
}

QString TVerify_Source_Dialog::Chosen_Root() const {
    return Source->Source();
}

bool TVerify_Source_Dialog::Store_Checksums() const {
    // The answer counts only while the question is open to the user; a disabled box means no.
    return Store_CB->isEnabled() && Store_CB->isChecked();
}

void TVerify_Source_Dialog::Ok_BClick() {
    // Ask may have found the right medium, but it can have been taken out or swapped since, and
    // the user may have chosen another source. The medium is therefore checked again at the moment
    // of the click.
    const QString root = Source->Source();
    if (root.isEmpty()) {
        Status_L->setText(Cap(cap_No_Drive));
        return;
    }
    switch (Check_Medium(root.toStdString(), uint32_t(Serial))) {
    case TMedium_Check::No_Disk:
        Status_L->setText(Cap(cap_No_Disk));
        return;
    case TMedium_Check::Another_Disk:
        Status_L->setText(Cap(cap_Need_Another_Disk));
        return;
    case TMedium_Check::Right_Disk:
        break;
    }
    accept();
}

TVerify_Report_Dialog::TVerify_Report_Dialog(const std::string& disk_name, const TVerify_Report& report,
                                             int64_t stored, const std::string& note, QWidget* parent)
    : QDialog(parent) {
    setObjectName("Verify_Report");
    setWindowTitle(Q(Format_Or_Join(cap_Verify_Title, {disk_name})));
    // The text is put together as the note, the counts, the line for no differences and the line
    // for stored checksums, where all but the counts appear only when they apply. The same text is
    // split into the last lines of the saved file.
    std::string counts = Counts_Text(report);
    if (!report.Differences()) counts += "\n" + Cap_Text(cap_Verify_All_Same);
    if (stored > 0) counts += "\n" + Format_Or_Join(cap_Verify_Stored, {Count_Str(stored)});
    if (!note.empty()) counts = note + "\n" + counts;
    Counts_L = new QLabel(Q(counts), this);
    Counts_L->setObjectName("Counts_L");
    Counts_L->setTextFormat(Qt::PlainText);
    Counts_L->setWordWrap(true);

    Items_V = new QTreeWidget(this);
    Items_V->setObjectName("Items_V");
    Items_V->setRootIsDecorated(false);
    Items_V->setUniformRowHeights(true);
    Items_V->setHeaderLabels(
        {Cap(cap_Changes_Column_Change), Cap(cap_Changes_Column_Path), Cap(cap_Column_Detail)});
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(report.Items.size()));
    // One pass fills both the visible rows and Lines, so the saved file has the order of the list.
    // The list shows names as they are, while Lines takes them through Line_Safe: a path "a<line
    // break>b.txt" is saved as "a?b.txt" and keeps its three tab-separated fields on one line.
    for (const TVerify_Item& item : report.Items) {
        const std::string kind = Kind_Text(item.Kind);
        const std::string path = item.Path + (item.Is_Folder ? "/" : "");
        const std::string detail = Detail_Text(item);
        rows << new QTreeWidgetItem(QStringList{Q(kind), Q(path), Q(detail)});
        Lines.push_back(kind + "\t" + Line_Safe(path) + "\t" + Line_Safe(detail));
    }
    // The rows are handed over together, which spares the view an update for each item of a long
    // report.
    Items_V->addTopLevelItems(rows);
    Items_V->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    // A report without items hides the list, and the size hint used at the end then gives a window
    // just large enough for the counts.
    Items_V->setVisible(!report.Items.empty());
    // The counts may run over several lines; the saved file keeps them as lines of their own.
    for (const QString& line : Q(counts).split('\n')) Lines.push_back(Line_Safe(line.toStdString()));

    auto* buttons = new QDialogButtonBox(this);
    Save_B = buttons->addButton(Cap(cap_Button_Save_As), QDialogButtonBox::ActionRole);
    Save_B->setObjectName("Save_B");
    Save_B->setAutoDefault(false);
    Close_B = buttons->addButton(Cap(cap_Button_Close), QDialogButtonBox::RejectRole);
    Close_B->setObjectName("Close_B");
    Close_B->setDefault(true);
    connect(Save_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Save_BClick(); }); });
    connect(Close_B, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Counts_L);
    layout->addWidget(Items_V, 1);
    layout->addWidget(buttons);
    resize(report.Items.empty() ? sizeHint() : QSize(720, 460));
}

std::vector<std::string> TVerify_Report_Dialog::Report_Lines() const {
    return Lines;
}

void TVerify_Report_Dialog::Save_BClick() {
    const QString file = Ask_Save_File_Name(
        this, Without_Mnemonic(Save_B->text()), QDir(QDir::homePath()).filePath("verify.txt"),
        Q(Cap_Text(cap_Text_Files) + " (*.txt);;" + Cap_Text(cap_All_Files) + " (*)"), "txt");
    if (file.isEmpty()) return;
    // The whole file or nothing: an older file of that name stays until the new one is complete.
    QSaveFile out(file);
    const std::string bytes = Report_File_Text(Lines);
    // The tests run from left to right, so commit() is reached only after all the bytes were
    // written. On a failure the exception leaves the function and the destructor of QSaveFile
    // discards the unfinished file, so the target keeps its old content.
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !out.commit())
        throw std::runtime_error("Unable to write to " + file.toStdString() + ": " +
                                 out.errorString().toStdString());
}

namespace {

// QPointer turns null when the main window deletes the dialog as its child, and the next call then
// creates a new one; a plain static pointer would dangle. The parent matters only in the call that
// creates the dialog.
TVerify_Source_Dialog& Verify_Source_Dialog(QWidget* parent) {
    static QPointer<TVerify_Source_Dialog> instance;
    if (!instance) instance = new TVerify_Source_Dialog(parent);
    return *instance;
}

// Tables and checksums are loaded before the question, because the dialog has to know whether the
// disk has checksums. Each later step depends on the one before, and every early return leaves the
// stored checksums untouched.
void Verify_Selected_Disk(TMainForm_CD& main) {
    const int32_t disk = Selected_Scope(main).Disk;
    T_Disk_Params params;
    if (disk <= 0 || !Read_Disk_Params(disk, params)) return;
    // The disk's own copy of its tables: the worker reads them while the window may repaint.
    std::vector<std::string> problems;
    std::unique_ptr<TDm_Disk> tables = Read_Disk_Tables(disk, problems);
    // Partly read tables are refused as well as missing ones: entries lost from them could show up
    // as differences of the medium. The messages are joined into one, a line for each.
    if (!tables || !problems.empty()) {
        std::string text;
        for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
        throw std::runtime_error(text.empty() ? "cannot read the tables of disk " + params.Name : text);
    }
    THash_Table hashes;
    std::string note;
    // An empty result means that the table was loaded without a problem. A problem does not end
    // the command; it becomes the note at the head of the report.
    if (const std::string problem = Load_Hash_Table(Hashes_File_Name(disk), *tables, hashes);
        !problem.empty())
        note = Format_Or_Join(cap_Verify_Untrusted, {Hashes_Table_Name(disk), problem});

    TVerify_Source_Dialog& ask = Verify_Source_Dialog(&main);
    if (!ask.Ask(params.Name, params.CD_SN, !hashes.Empty())) return;
    const QString root = ask.Chosen_Root();
    // The medium can disappear between the dialog's check and this point, so opening it may still
    // fail.
    std::unique_ptr<TCopy_Source> source = Open_Copy_Source(root.toStdString());
    if (!source) {
        Show_Info(Cap_Text(cap_No_Disk) + ": \"" + params.Name + "\"");
        return;
    }
    TVerify_Options options;
    // Checksums are taken from the medium only when none are loaded. Otherwise a changed medium
    // could replace the very values it is to be compared with.
    options.Hash_All = ask.Store_Checksums() && hashes.Empty();
    const TVerify_Report report = Add_Disk_Progress(&main).Run_Verify(*tables, &hashes, *source, options);
    if (report.Cancelled) return; // nothing was stored and a part of a list would mislead
    // Both this return and the one for a cancelled run come before the saving, so an incomplete
    // set of checksums is not written.
    if (!report.Error.empty()) {
        Show_Error(Format_Or_Join(cap_Verify_Cannot_Read, {root.toStdString(), report.Error}));
        return;
    }
    // Stays 0 when nothing was saved, and the report then leaves out its line about stored
    // checksums.
    int64_t stored = 0;
    if (options.Hash_All) {
        // Atomic: the disk keeps no table or the whole new one.
        Save_Hash_Table(Hashes_File_Name(disk), report.Hashes);
        stored = int64_t(report.Hashes.Entries.size());
    }
    TVerify_Report_Dialog dialog(params.Name, report, stored, note, &main);
    dialog.exec();
}

} // namespace

// ---- Duplicates --------------------------------------------------------------------------

TDupes_Scope_Dialog::TDupes_Scope_Dialog(QWidget* parent) : QDialog(parent) {
    setObjectName("Dupes_Scope_Dialog");
    auto* scope = new QGroupBox(this);
    scope->setObjectName("Scope_G");
    // The three buttons share the group box as their parent, and that is what makes them exclude
    // one another.
    All_RB = new QRadioButton(scope);
    All_RB->setObjectName("All_RB");
    Group_RB = new QRadioButton(scope);
    Group_RB->setObjectName("Group_RB");
    Disk_RB = new QRadioButton(scope);
    Disk_RB->setObjectName("Disk_RB");
    auto* scope_layout = new QVBoxLayout(scope);
    scope_layout->addWidget(All_RB);
    scope_layout->addWidget(Group_RB);
    scope_layout->addWidget(Disk_RB);
    Min_Size_L = new QLabel(this);
    Min_Size_L->setObjectName("Min_Size_L");
    Min_Size_E = new QSpinBox(this);
    Min_Size_E->setObjectName("Min_Size_E");
    Min_Size_E->setRange(0, 1 << 30); // up to a terabyte, in KB
    Min_Size_L->setBuddy(Min_Size_E);
    auto* size_row = new QHBoxLayout;
    size_row->addWidget(Min_Size_L);
    size_row->addWidget(Min_Size_E, 1);
    auto* buttons = new QDialogButtonBox(this);
    Ok_B = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    Ok_B->setObjectName("Ok_B");
    Ok_B->setDefault(true);
    Cancel_B = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    Cancel_B->setObjectName("Cancel_B");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* page = new QVBoxLayout(this);
    page->addWidget(scope);
    page->addLayout(size_row);
    page->addWidget(buttons);
    page->setSizeConstraint(QLayout::SetFixedSize);
}

// An id of 0 or less means that there is nothing of that level to offer, and its button is hidden.
// Group 3 with disk 7 shows all three buttons with the disk checked; group 3 with disk 0 hides the
// disk button and checks the group. The minimum size is not reset, so it keeps the value of the
// last run.
bool TDupes_Scope_Dialog::Ask(int32_t group, const QString& group_name, int32_t disk,
                              const QString& disk_name) {
    Apply_Texts(group_name, disk_name);
    Group_RB->setVisible(group > 0);
    Disk_RB->setVisible(disk > 0);
    // The narrowest scope offered is the one the user is looking at.
    (disk > 0 ? Disk_RB : group > 0 ? Group_RB : All_RB)->setChecked(true);
    return exec() == QDialog::Accepted;
}

void TDupes_Scope_Dialog::Apply_Texts(const QString& group_name, const QString& disk_name) {
    setWindowTitle(Cap(cap_Dupes_Caption));
    if (auto* box = findChild<QGroupBox*>("Scope_G")) box->setTitle(Cap(cap_Dupes_Scope));
    All_RB->setText(Cap(cap_Dupes_All));
    // A name is text, never a mnemonic: its "&" is doubled.
    QString g = group_name, d = disk_name;
    // "R&D" becomes "R&&D", which the button shows as "R&D"; a single "&" would vanish and
    // underline the D.
    g.replace('&', "&&");
    d.replace('&', "&&");
    Group_RB->setText(Q(Format_Or_Join(cap_Dupes_Group, {g.toStdString()})));
    Disk_RB->setText(Q(Format_Or_Join(cap_Dupes_Disk, {d.toStdString()})));
    Min_Size_L->setText(Cap(cap_Dupes_Min_Size));
    Ok_B->setText(Cap(cap_Button_OK));
    Cancel_B->setText(Cap(cap_Button_Cancel));
}

int TDupes_Scope_Dialog::Scope_Kind() const {
    if (Disk_RB->isVisible() && Disk_RB->isChecked()) return 2;
    if (Group_RB->isVisible() && Group_RB->isChecked()) return 1;
    return 0;
}

int64_t TDupes_Scope_Dialog::Min_Size_Kb() const {
    return Min_Size_E->value();
}

// The window is a modeless child of the main window and is deleted along with it, so the reference
// Main does not outlive its target.
TDupes_Window::TDupes_Window(TMainForm_CD& main) : QDialog(&main), Main(main) {
    setObjectName("Dupes_Window");
    setModal(false);
    Counts_L = new QLabel(this);
    Counts_L->setObjectName("Counts_L");
    Counts_L->setTextFormat(Qt::PlainText);
    Sets_V = new QTreeWidget(this);
    Sets_V->setObjectName("Sets_V");
    Sets_V->setUniformRowHeights(true);
    Go_To_B = new QPushButton(this);
    Go_To_B->setObjectName("Go_To_B");
    Close_B = new QPushButton(this);
    Close_B->setObjectName("Close_B");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Go_To_B);
    buttons->addWidget(Close_B);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Counts_L);
    layout->addWidget(Sets_V, 1);
    layout->addLayout(buttons);
    resize(760, 480);
    connect(Close_B, &QPushButton::clicked, this, &QDialog::close);
    connect(Go_To_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Go_To(); }); });
    connect(Sets_V, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // Activating the heading of a set names no single file, so it does not start a jump.
        if (Copy_Of(item)) Run_Command([this] { Go_To(); });
    });
    // The button follows the current row: enabled on a copy, disabled on a heading or when there
    // is no current row.
    connect(Sets_V, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { Go_To_B->setEnabled(Copy_Of(item) != nullptr); });
}

// Replaces the whole content of the reused window. The sets are kept as a member because the rows
// hold only indices into them, and those indices are valid until the next call.
void TDupes_Window::Show_Sets(std::vector<TDupe_Row_Set> sets) {
    Sets = std::move(sets);
    setWindowTitle(Cap(cap_Dupes_Caption));
    Go_To_B->setText(Cap(cap_Button_Go_To));
    Close_B->setText(Cap(cap_Button_Close));
    Sets_V->clear();
    Sets_V->setHeaderLabels(
        {Cap(cap_Dupes_Column_File), Cap(cap_Dupes_Column_Disk), Cap(cap_Changes_Column_Path)});
    int64_t wasted = 0;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(Sets.size()));
    for (size_t s = 0; s < Sets.size(); ++s) {
        const TDupe_Row_Set& set = Sets[s];
        wasted += set.Wasted;
        const std::string rule =
            Cap_Text(set.Rule == TDupe_Rule::Checksum ? cap_Dupes_Rule_Checksum : cap_Dupes_Rule_Name);
        auto* top = new QTreeWidgetItem(QStringList{Q(Format_Or_Join(
            cap_Dupes_Set, {Count_Str(int64_t(set.Copies.size())), Size_Auto_Str(double(set.Size)),
                            Size_Auto_Str(double(set.Wasted)), rule}))});
        top->setFirstColumnSpanned(true);
        for (size_t c = 0; c < set.Copies.size(); ++c) {
            const TDupe_Row& copy = set.Copies[c];
            auto* child =
                new QTreeWidgetItem(top, QStringList{Q(copy.Name), Q(copy.Disk_Name), Q(copy.Path)});
            // The third copy of the first set stores 0 in column 0 and 2 in column 1; Copy_Of
            // reads the pair back.
            child->setData(0, Qt::UserRole, qulonglong(s));
            child->setData(1, Qt::UserRole, qulonglong(c));
        }
        rows << top;
    }
    Sets_V->addTopLevelItems(rows);
    // Spanning belongs to the view, so it takes effect only once the rows are in the tree.
    for (QTreeWidgetItem* top : rows) top->setFirstColumnSpanned(true);
    // The first sets (the largest waste) open; a long list stays quick to show.
    for (int i = 0; i < std::min<int>(int(rows.size()), 50); ++i) rows[i]->setExpanded(true);
    Sets_V->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    Counts_L->setText(Sets.empty() ? Cap(cap_Dupes_None)
                                   : Q(Format_Or_Join(cap_Dupes_Count, {Count_Str(int64_t(Sets.size())),
                                                                        Size_Auto_Str(double(wasted))})));
    // The order matters: selecting the first copy raises currentItemChanged, which enables the
    // button again. With an empty list nothing is selected and it stays disabled.
    Go_To_B->setEnabled(false);
    if (!rows.isEmpty() && rows[0]->childCount() > 0) Sets_V->setCurrentItem(rows[0]->child(0));
}

// Gives the copy behind a row, or null for no row, for a heading (which has no parent) and for
// indices outside the present sets. The pointer leads into Sets, so it must not be kept across
// Show_Sets.
const TDupe_Row* TDupes_Window::Copy_Of(const QTreeWidgetItem* item) const {
    if (!item || !item->parent()) return nullptr;
    const size_t s = item->data(0, Qt::UserRole).toULongLong();
    const size_t c = item->data(1, Qt::UserRole).toULongLong();
    if (s >= Sets.size() || c >= Sets[s].Copies.size()) return nullptr;
    return &Sets[s].Copies[c];
}

// Turns the current copy into a target for the main window. The list may be older than the
// catalogue, so the disk, its module and the file's path are looked up afresh, and any of them
// missing ends the jump quietly.
void TDupes_Window::Go_To() {
    const TDupe_Row* copy = Copy_Of(Sets_V->currentItem());
    if (!copy) return;
    // A disk removed or changed since the list was made leaves the main window where it was.
    T_Disk_Params disk;
    if (!Read_Disk_Params(copy->Disk_Id, disk)) return;
    TDm_Disk* module = Get_Disk_Module(copy->Disk_Id);
    if (!module) return;
    TGo_To_Target target;
    target.Hit_Id = copy->File_Id;
    target.Is_Folder = false;
    target.Name = Q(copy->Name);
    if (!Get_File_Path(*module, copy->File_Id, false, target.Path)) return;
    // Taken from the disk's parameters as just read, not from the group remembered in the row,
    // since the disk may have been moved to another group after the search.
    target.Path.Group_Id = disk.Heading_ID;
    Main.Go_To_Hit(target);
    Main.activateWindow();
}

// Closing the window only hides it, so the next search reuses it together with the size and place
// the user gave it, until Find_Duplicates_In centres it again.
TDupes_Window& Dupes_Window(TMainForm_CD& main) {
    static QPointer<TDupes_Window> instance;
    if (!instance) instance = new TDupes_Window(main);
    return *instance;
}

namespace {

TDupes_Scope_Dialog& Dupes_Scope_Dialog(QWidget* parent) {
    static QPointer<TDupes_Scope_Dialog> instance;
    if (!instance) instance = new TDupes_Scope_Dialog(parent);
    return *instance;
}

void Find_Duplicates_In(TMainForm_CD& main) {
    const TTree_Scope scope = Selected_Scope(main);
    TDupes_Scope_Dialog& ask = Dupes_Scope_Dialog(&main);
    if (!ask.Ask(scope.Group, scope.Group_Name, scope.Disk, scope.Disk_Name)) return;
    const int kind = ask.Scope_Kind();
    const std::vector<TExport_Disk> disks = Export_Disks(kind, kind == 2   ? scope.Disk
                                                               : kind == 1 ? scope.Group
                                                                           : 0);
    // The product is computed in 64 bits: the largest entry, 1 << 30 KB, is 2^40 bytes and would
    // not fit an int.
    const int64_t min_size = ask.Min_Size_Kb() * 1024;

    TAdd_Disk_Progress& progress = Add_Disk_Progress(&main);
    std::vector<TDupe_Row_Set> rows;
    // rows and cancelled are filled by the work below through references and are read here only
    // after Run_Stepped_Work has returned.
    bool cancelled = false;
    // The tables are read into modules of the run's own, off the shared cache, on the worker.
    progress.Run_Stepped_Work(
        Cap_Text(cap_Dupes_Caption), Cap_Text(cap_Dupes_Progress), int64_t(disks.size()) + 1, [&] {
            std::vector<std::unique_ptr<TDm_Disk>> tables;
            // Sized in full at the start, because input keeps pointers to the elements and a
            // growing vector would move them. by_id points into disks in the same way, so disks
            // must not change during the work.
            std::vector<THash_Table> hashes(disks.size());
            std::vector<TDupe_Disk> input;
            std::unordered_map<int32_t, const TExport_Disk*> by_id;
            for (size_t i = 0; i < disks.size(); ++i) {
                if (progress.Cancelled()) {
                    cancelled = true;
                    return;
                }
                std::vector<std::string> problems;
                std::unique_ptr<TDm_Disk> module = Read_Disk_Tables(disks[i].Id, problems);
                // Counted before the test, so an unreadable disk moves the bar too. Twelve disks
                // make 13 steps: one for each, and a last one after the search itself.
                progress.Step_Work();
                if (!module) continue;
                // A table that cannot be trusted gives no checksums.
                if (!Load_Hash_Table(Hashes_File_Name(disks[i].Id), *module, hashes[i]).empty())
                    hashes[i] = THash_Table{};
                // The pointer stays valid when the unique_ptr is moved into tables below, because
                // the module itself does not move. tables then keeps the modules alive until the
                // work ends.
                input.push_back({disks[i].Id, module.get(), &hashes[i]});
                by_id[disks[i].Id] = &disks[i];
                tables.push_back(std::move(module));
            }
            const std::vector<TDupe_Set> sets = Find_Duplicates(input, min_size);
            std::unordered_map<int32_t, TFolder_Paths> paths;
            // One path resolver for each disk that was read, shared by all the copies found on it.
            // Ids in the sets come from input, so the at() lookups below find their entries.
            for (const TDupe_Disk& d : input) paths.emplace(d.Disk_Id, TFolder_Paths(*d.Tables));
            rows.reserve(sets.size());
            for (const TDupe_Set& set : sets) {
                if (progress.Cancelled()) {
                    cancelled = true;
                    return;
                }
                // Names and paths are copied into the row as text, as the modules they come from
                // are gone when the window shows them.
                TDupe_Row_Set row{set.Rule, set.Size, set.Wasted(), {}};
                for (const TDupe_Copy& copy : set.Copies) {
                    const TExport_Disk& d = *by_id.at(copy.Disk_Id);
                    std::string path = paths.at(copy.Disk_Id).Of(copy.Folder_Id);
                    // The folder "docs/old" and the file "a.txt" give "docs/old/a.txt"; an empty
                    // folder path gives just "a.txt", without a leading slash.
                    if (!path.empty()) path += '/';
                    path += copy.Name;
                    row.Copies.push_back({copy.Disk_Id, d.Group_Id, copy.File_Id, d.Name, copy.Name, path});
                }
                rows.push_back(std::move(row));
            }
            progress.Step_Work();
        });
    // The second test catches a cancel that came after the last look inside the loops. An earlier
    // list still open in the window is then left as it is.
    if (cancelled || progress.Cancelled()) return;
    TDupes_Window& window = Dupes_Window(main);
    window.Show_Sets(std::move(rows));
    Center_On(window, &main);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

void Connect_Verify_Commands(TMainForm_CD& main) {
    // The handlers hold main by reference, so these connections must not outlive the window.
    main.Connect_Command(main.Verify_Disk_A, [&main] { Verify_Selected_Disk(main); });
    main.Connect_Command(main.Find_Duplicates_A, [&main] { Find_Duplicates_In(main); });
}

void Update_Verify_States(TMainForm_CD& main) {
    // A search reads the table files on a thread of its own: a stored checksum table must wait.
    const bool searching = main.Search_Pane()->Running();
    // Verifying needs one selected disk and the catalogue view instead of the search results;
    // finding duplicates needs neither. The states are computed once from the present situation,
    // so this has to be called again whenever the selection, the mode or a running search changes.
    main.Verify_Disk_A->setEnabled(!searching && !main.Search_Mode() && Selected_Scope(main).Disk > 0);
    main.Find_Duplicates_A->setEnabled(!searching);
}

} // namespace zavrin
