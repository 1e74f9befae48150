/*
 * Builds the search pane, runs a search on its own thread and lists the hits while they arrive.
 * Start_Search turns the controls into parameters, clears the list and starts the worker; the
 * worker reaches the pane through a TStream, whose queued calls to Batch_Arrived and Search_Ended
 * run on the window's thread. Each search carries a serial number, and calls with another number
 * are dropped. Search_Running is cleared to ask for a stop, while Search_Active stays set until
 * Search_Ended has joined the worker. The title, the selection summary and the state of the
 * buttons are derived from the controls, the model and Search_Active.
 */
#include "U_CD_Search_Pane.h"

#include "app/U_CD_DateTime.h"
#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "U_CD_Column_Widths.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_Hit_List_Model.h"
#include "U_CD_Screen.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace zavrin {

namespace {

constexpr int Parameters_Min_Width = 200;
// In characters; the line edit of the name box cuts off what goes beyond it.
constexpr int Name_Max_Length = 50;
constexpr int Fit_Sample_Rows = 100;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString Cap(TCap_Id id) {
    return Q(Cap_Text(id));
}

// A language file may give a text with other placeholders; then the plain values are shown.
QString Format_Cap(TCap_Id id, std::initializer_list<TFormat_Arg> args, const QString& fallback) {
    try {
        return Q(Format_Text(Cap_Text(id), args));
    } catch (const std::exception&) {
        return fallback;
    }
}

// The scope box holds one item; opening its list shows the drop-down tree instead.
class TScope_Box : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> On_Popup;
    void showPopup() override {
        // The base showPopup is not called, so the box's own list stays closed, and without a
        // callback nothing opens at all.
        if (On_Popup) On_Popup();
    }
};

// A size text that is not a whole number becomes 0 when the box is left.
class TSize_Box : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    void fixup(QString& input) const override { input = QStringLiteral("0"); }
};

} // namespace

// The bridge from the search's thread to the pane: hits go over in batches, queued to the pane, and
// the next batch waits (growing) until the pane has taken the last one, so the window never has
// more than one batch of work waiting while it paints and takes input.
class TSearch_Pane::TStream : public TSearch_Listener {
public:
    TStream(TSearch_Pane* pane, quint64 serial, std::string title)
        : Pane(pane), Serial(serial), Title(std::move(title)) {}

    std::string Title_Text() override { return Title; }
    // Only stores the text. The pane's Title_Timer fetches the latest one, so a title replaced
    // between two ticks is not shown.
    void Set_Title_Text(const std::string& text) override {
        std::lock_guard<std::mutex> lock(Mutex);
        Current_Title = text;
    }
    void Show_Damaged_Tables(const std::vector<std::string>& lines) override {
        std::lock_guard<std::mutex> lock(Mutex);
        Damaged = lines;
    }
    bool Streams() const override { return true; }
    // False from the moment a batch is queued until Batch_Arrived clears the flag; the acquire
    // here pairs with the release there.
    bool Ready_For_Hits() override { return !In_Flight.load(std::memory_order_acquire); }
    void Hits_Found(std::vector<TFileFound_Item_Record>&& batch) override {
        // Packed here, and the batch freed here: the window only links the pack in.
        THit_Pack pack(batch);
        batch = {};
        // Set before the call is queued. Were it set afterwards, Batch_Arrived could clear it
        // first, and the flag would then stay true with no batch on its way, so that
        // Ready_For_Hits refused for the rest of the search.
        In_Flight.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(
            Pane,
            [pane = Pane, serial = Serial, hits = std::move(pack)]() mutable {
                // The pack can be moved out of the capture only because the lambda is mutable.
                pane->Batch_Arrived(serial, std::move(hits));
            },
            Qt::QueuedConnection);
    }

    // Returns a copy made under the lock. It is empty until the search sets its first title, and
    // the timer then leaves the label as it is.
    std::string Title_Now() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Current_Title;
    }
    std::vector<std::string> Damaged_Tables() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Damaged;
    }

    // A plain pointer is enough: the pane's destructor joins the search thread before the pane
    // goes, and Qt discards queued calls to a destroyed object.
    TSearch_Pane* const Pane;
    const quint64 Serial;
    std::atomic<bool> In_Flight{false};

private:
    // Fixed at construction, so Title_Text reads it without the lock; the mutex guards the two
    // fields after it, which the search writes and the pane reads.
    const std::string Title;
    std::mutex Mutex;
    std::string Current_Title;
    std::vector<std::string> Damaged;
};

TSearch_Pane::TSearch_Pane(QWidget* parent) : QWidget(parent) {
    setObjectName("Search_Pane");
    Find_Splitter = new QSplitter(Qt::Horizontal, this);
    Find_Splitter->setObjectName("Find_Splitter");
    Find_Splitter->setChildrenCollapsible(false);
    Parameters_W = new QWidget(Find_Splitter);
    Parameters_W->setObjectName("Search_Parameters");
    Parameters_W->setMinimumWidth(Parameters_Min_Width);
    Hits_W = new QWidget(Find_Splitter);
    Hits_W->setObjectName("Search_Hits");
    // Extra window width goes to the hits, while the parameters keep theirs.
    Find_Splitter->setStretchFactor(0, 0);
    Find_Splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Find_Splitter);

    Current_Scope.Name = Cap(cap_Search_By_All_Groups);
    Select_Tree = new TSelect_Disk_from_Tree(this);
    connect(Select_Tree, &TSelect_Disk_from_Tree::Scope_Chosen, this,
            [this](const TSearch_Scope& scope) { Apply_Scope(scope); });
    Build_Parameters();
    Build_Results();
    Typing_Timer = new QTimer(this);
    // Each edit starts the timer again, so Name_Typed runs once, when typing has paused for
    // Typing_Pause_Ms, and not at every key.
    Typing_Timer->setSingleShot(true);
    Typing_Timer->setInterval(Typing_Pause_Ms);
    connect(Typing_Timer, &QTimer::timeout, this, [this] { Run_Command([this] { Name_Typed(); }); });
    // The title names the disk being searched, a few times a second rather than at every disk.
    Title_Timer = new QTimer(this);
    Title_Timer->setInterval(100);
    connect(Title_Timer, &QTimer::timeout, this, [this] {
        if (Stream)
            if (const std::string title = Stream->Title_Now(); !title.empty())
                Search_for_Title->setText(Q(title));
    });
    // Must follow both Build_ calls: Apply_Scope writes to Where_L and Disk_Name_E and, through
    // Update_Title, to Search_for_Title.
    Apply_Scope(Current_Scope);
    Update_Selection_Summary();
}

TSearch_Pane::~TSearch_Pane() {
    // The search ends at its next test; what it would hand over is dropped with the pane.
    Search_Running = false;
    // Destroying a std::thread that is still joinable ends the program, and the worker still uses
    // this pane, so the destructor waits for it. Nothing is joinable when no search was started or
    // Search_Ended has already joined it.
    if (Worker.joinable()) Worker.join();
}

// Lays out the left side from top to bottom. The options stand in a scroll area, so the name, the
// scope and the buttons stay in view when the pane is low.
void TSearch_Pane::Build_Parameters() {
    auto* panel = new QVBoxLayout(Parameters_W);
    panel->setContentsMargins(4, 2, 2, 4);

    auto* header = new QHBoxLayout;
    Search_L = new QLabel(tr("Search"), Parameters_W);
    Search_L->setObjectName("Search_L");
    QFont bold = Search_L->font();
    bold.setBold(true);
    Search_L->setFont(bold);
    Close_B = new QToolButton(Parameters_W);
    Close_B->setObjectName("Close_Search_B");
    Close_B->setAutoRaise(true);
    Close_B->setIcon(Load_Icon(20, 3));
    Close_B->setIconSize(QSize(16, 16));
    connect(Close_B, &QToolButton::clicked, this, [this] { Run_Command([this] { Request_Hide(); }); });
    header->addWidget(Search_L, 1);
    header->addWidget(Close_B);
    panel->addLayout(header);

    Name_Part_L = new QLabel(tr("Name of file/folder:"), Parameters_W);
    Name_Part_L->setObjectName("Name_Part_L");
    FileName_Combo = new QComboBox(Parameters_W);
    FileName_Combo->setObjectName("FileName_Combo");
    FileName_Combo->setEditable(true);
    // The box adds no words by itself; Start_Search adds them, and leaves out those of a search
    // started by typing.
    FileName_Combo->setInsertPolicy(QComboBox::NoInsert);
    // Earlier words are offered in a list below the box rather than written into it: a search as
    // you type must search what was typed.
    if (Read_Search_As_You_Type())
        FileName_Combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
    FileName_Combo->lineEdit()->setMaxLength(Name_Max_Length);
    Name_Part_L->setBuddy(FileName_Combo);
    connect(FileName_Combo, &QComboBox::editTextChanged, this, [this] { Update_Title(); });
    // Enter searches at once; the key goes no further, so it cannot reach the pane's own Enter.
    FileName_Combo->installEventFilter(this);
    FileName_Combo->lineEdit()->installEventFilter(this);
    // textEdited comes from the user's editing and not from setEditText, so text written by the
    // program does not start the timer. The setting is read at each edit, so a change to it takes
    // effect here at once.
    connect(FileName_Combo->lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (Read_Search_As_You_Type()) Typing_Timer->start();
    });
    panel->addWidget(Name_Part_L);
    panel->addWidget(FileName_Combo);

    Where_L = new QLabel(Parameters_W);
    Where_L->setObjectName("Where_L");
    auto* scope_box = new TScope_Box(Parameters_W);
    scope_box->On_Popup = [this] { Select_Tree->Drop_Down(Disk_Name_E); };
    Disk_Name_E = scope_box;
    Disk_Name_E->setObjectName("Disk_Name_E");
    Where_L->setBuddy(Disk_Name_E);
    panel->addWidget(Where_L);
    panel->addWidget(Disk_Name_E);

    Search_Param_G = new QGroupBox(tr("Search parameters:"), Parameters_W);
    Search_Param_G->setObjectName("Search_Param_G");
    auto* group_layout = new QVBoxLayout(Search_Param_G);
    group_layout->setContentsMargins(2, 2, 2, 2);
    auto* scroll = new QScrollArea(Search_Param_G);
    scroll->setObjectName("Search_Param_Scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    group_layout->addWidget(scroll);
    auto* items = new QWidget(scroll);
    scroll->setWidget(items);
    auto* list = new QVBoxLayout(items);
    list->setContentsMargins(2, 2, 2, 2);
    list->setSpacing(2);

    Files_CB = new QCheckBox(tr("Only files"), items);
    Files_CB->setObjectName("Files_CB");
    Files_CB->setChecked(true);
    list->addWidget(Files_CB);

    FileTypes_List = new QWidget(items);
    FileTypes_List->setObjectName("FileTypes_List");
    auto* types = new QVBoxLayout(FileTypes_List);
    types->setContentsMargins(5, 0, 0, 0);
    types->setSpacing(2);
    list->addWidget(FileTypes_List);

    Specify_Date_CheckBox = new QCheckBox(tr("Specify date:"), items);
    Specify_Date_CheckBox->setObjectName("Specify_Date_CheckBox");
    list->addWidget(Specify_Date_CheckBox);
    Date_Panel = new QWidget(items);
    Date_Panel->setObjectName("Date_Panel");
    auto* dates = new QGridLayout(Date_Panel);
    dates->setContentsMargins(16, 0, 0, 0);
    // Makes one row of the date panel and fills the two pane fields passed by reference. The date
    // can be edited only while its own box is ticked.
    auto make_date = [&](const QString& caption, const char* check_name, const char* edit_name, int row,
                         QCheckBox*& check, QDateEdit*& edit) {
        check = new QCheckBox(caption, Date_Panel);
        check->setObjectName(check_name);
        edit = new QDateEdit(QDate::currentDate(), Date_Panel);
        edit->setObjectName(edit_name);
        edit->setCalendarPopup(true);
        // The lists' own short date format, whatever the system's locale says.
        edit->setDisplayFormat("dd/MM/yyyy");
        edit->setEnabled(false);
        connect(check, &QCheckBox::toggled, edit, &QWidget::setEnabled);
        dates->addWidget(check, row, 0);
        dates->addWidget(edit, row, 1);
    };
    make_date(tr("min"), "File_Date_Min_Check", "File_Date_Min", 0, File_Date_Min_Check, File_Date_Min);
    make_date(tr("max"), "File_Date_Max_Check", "File_Date_Max", 1, File_Date_Max_Check, File_Date_Max);
    // Hiding the panel keeps the min and max ticks inside it, which is why the code that uses the
    // dates also tests Specify_Date_CheckBox.
    Date_Panel->setVisible(false);
    connect(Specify_Date_CheckBox, &QCheckBox::toggled, Date_Panel, &QWidget::setVisible);
    list->addWidget(Date_Panel);

    // The size panel grows by one row while a size is specified.
    Size_Panel = new QWidget(items);
    Size_Panel->setObjectName("Size_Panel");
    auto* size_rows = new QGridLayout(Size_Panel);
    size_rows->setContentsMargins(0, 0, 0, 0);
    File_Size_Check = new QCheckBox(tr("Specify size (kb):"), Size_Panel);
    File_Size_Check->setObjectName("File_Size_Check");
    File_Size_Condition_CB = new QComboBox(Size_Panel);
    File_Size_Condition_CB->setObjectName("File_Size_Condition_CB");
    // The order matters, as Search_Params passes the index on as Size_Condition: 0 for at most, 1
    // for at least.
    File_Size_Condition_CB->addItems({tr("at most"), tr("at least")});
    File_Size_Condition_CB->setCurrentIndex(0);
    File_Size_Condition_CB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    File_Size_E = new TSize_Box(Size_Panel);
    File_Size_E->setObjectName("File_Size_E");
    File_Size_E->setRange(0, 999999);
    File_Size_E->setSingleStep(10);
    size_rows->addWidget(File_Size_Check, 0, 0, 1, 3);
    // Column 0 is empty in the second row, so its 12 pixels indent the condition below the tick
    // box, which spans all three columns.
    size_rows->setColumnMinimumWidth(0, 12);
    size_rows->addWidget(File_Size_Condition_CB, 1, 1);
    size_rows->addWidget(File_Size_E, 1, 2);
    size_rows->setColumnStretch(2, 1);
    File_Size_Condition_CB->setVisible(false);
    File_Size_E->setVisible(false);
    connect(File_Size_Check, &QCheckBox::toggled, this, [this](bool on) {
        File_Size_Condition_CB->setVisible(on);
        File_Size_E->setVisible(on);
    });
    list->addWidget(Size_Panel);
    list->addStretch(1);
    panel->addWidget(Search_Param_G, 1);

    auto* buttons = new QHBoxLayout;
    Start_B = new QPushButton(tr("&Start"), Parameters_W);
    Start_B->setObjectName("Start_B");
    Stop_B = new QPushButton(tr("S&top"), Parameters_W);
    Stop_B->setObjectName("Stop_B");
    // Takes the place of Start_B while a search is active; Start_Search and Search_Ended swap the
    // two.
    Stop_B->setVisible(false);
    GotoFile_B = new QPushButton(tr("&Go to"), Parameters_W);
    GotoFile_B->setObjectName("GotoFile_B");
    connect(Start_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Start(); }); });
    connect(Stop_B, &QPushButton::clicked, this, [this] { Stop(); });
    connect(GotoFile_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Go_To(); }); });
    buttons->addWidget(Start_B);
    buttons->addWidget(Stop_B);
    buttons->addStretch(1);
    buttons->addWidget(GotoFile_B);
    panel->addLayout(buttons);

    // Bind_Main puts this action into the menu it is given. It stays hidden until
    // Update_Go_To_State finds exactly one hit selected in the visible pane.
    GoTo_A = new QAction(tr("&Go to"), this);
    GoTo_A->setObjectName("GoTo_A");
    GoTo_A->setVisible(false);
    connect(GoTo_A, &QAction::triggered, this, [this] { Run_Command([this] { Go_To(); }); });
}

void TSearch_Pane::Build_Results() {
    auto* layout = new QVBoxLayout(Hits_W);
    layout->setContentsMargins(2, 2, 4, 4);
    Search_for_Title = new QLabel(Hits_W);
    Search_for_Title->setObjectName("Search_for_Title");
    // The title contains what the user typed; as automatic text, a name with tags in it could be
    // drawn as rich text.
    Search_for_Title->setTextFormat(Qt::PlainText);
    Found_Count_L = new QLabel(Hits_W);
    Found_Count_L->setObjectName("Found_Count_L");
    Found_Count_L->setTextFormat(Qt::PlainText);

    Hit_Model = new THit_List_Model(this);
    // The folder picture is at index 0 of this list; when the list is empty the model is simply
    // given no folder icon.
    const QVector<QIcon> small = Load_File_List_Images(16);
    if (!small.isEmpty()) Hit_Model->Set_Folder_Icon(small[0]);
    // A table rather than a tree: a tree lays out all its rows again whenever rows are added,
    // which a list growing to a million hits cannot afford at every batch.
    Found_ListView = new QTableView(Hits_W);
    Found_ListView->setObjectName("Found_ListView");
    Found_ListView->setModel(Hit_Model);
    Found_ListView->setShowGrid(false);
    Found_ListView->setWordWrap(false);
    Found_ListView->setCornerButtonEnabled(false);
    Found_ListView->setSortingEnabled(false);
    Found_ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Found_ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    Found_ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Found_ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    Found_ListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* rows = Found_ListView->verticalHeader();
    rows->hide();
    // One fixed height, the font's plus 4 pixels, spares the view from measuring the contents of
    // rows.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(Found_ListView->fontMetrics().height() + 4);
    QHeaderView* header = Found_ListView->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    // Widths come from the rows in view and a few around them: measuring the text of a thousand
    // rows would hold the window up for a tenth of a second.
    for (QHeaderView* h : {rows, header}) h->setResizeContentsPrecision(Fit_Sample_Rows);
    Columns = new TColumn_Widths(Found_ListView, header, QStringLiteral("Found"),
                                 {THit_List_Model::col_Name, THit_List_Model::col_Path});
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(Found_ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Update_Selection_Summary(); });
    // A model reset drops the selection without a selectionChanged signal, so the summary is
    // refreshed for it separately.
    connect(Hit_Model, &QAbstractItemModel::modelReset, this, [this] { Update_Selection_Summary(); });
    connect(Found_ListView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && !Search_Active) Run_Command([this] { Go_To(); });
    });
    // A scroll area reports this position in the coordinates of its viewport, so the viewport does
    // the mapping. No menu opens until Bind_Main has supplied one.
    connect(Found_ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (Files_Menu) Files_Menu->popup(Found_ListView->viewport()->mapToGlobal(at));
    });

    Selected_L = new QLabel(Hits_W);
    Selected_L->setObjectName("Selected_L");
    Selected_L->setTextFormat(Qt::PlainText);
    CopyTo_B = new QToolButton(Hits_W);
    CopyTo_B->setObjectName("CopyTo_B");
    CopyTo_B->setText(tr("&Copy to"));
    CopyTo_B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Selected_L, 1);
    bottom->addWidget(CopyTo_B);

    layout->addWidget(Search_for_Title);
    layout->addWidget(Found_Count_L);
    layout->addWidget(Found_ListView, 1);
    layout->addLayout(bottom);
}

// Hands the pane the actions and the menu it shares with its surroundings. Any of the three may be
// null: the uses of Search_Action and Files_Menu test for it. setDefaultAction makes the button
// take its text, icon and state from the action.
void TSearch_Pane::Bind_Main(QAction* search_action, QAction* copy_to_action, QMenu* files_menu) {
    Search_Action = search_action;
    Files_Menu = files_menu;
    if (copy_to_action) CopyTo_B->setDefaultAction(copy_to_action);
    if (files_menu) files_menu->addAction(GoTo_A);
}

// The words in the box's list, in list order; text still being edited is not among them unless it
// was added before.
QStringList TSearch_Pane::History() const {
    QStringList items;
    for (int i = 0; i < FileName_Combo->count(); ++i) items << FileName_Combo->itemText(i);
    return items;
}

void TSearch_Pane::Rebuild_Type_Boxes() {
    // The old boxes go together with their ticks, so after a rebuild no file type is chosen.
    qDeleteAll(Type_Boxes_W);
    Type_Boxes_W.clear();
    int index = 0;
    for (const auto& [caption, extensions] : Read_Standard_Search()) {
        auto* box = new QCheckBox(Q(caption), FileTypes_List);
        box->setObjectName(QStringLiteral("Type_Box_%1").arg(index));
        // The tooltip is also the data: Search_Params reads the extensions of the ticked boxes
        // back from it, so it must hold nothing else.
        box->setToolTip(Q(extensions));
        FileTypes_List->layout()->addWidget(box);
        Type_Boxes_W << box;
        ++index;
    }
}

// Keeps a scope for the next Pane_Shown, where kind 1 is a group and kind 2 a disk. A second call
// before that replaces the first.
void TSearch_Pane::Set_Pending_Scope(int kind, int32_t id, const QString& name) {
    Pending_Scope = {kind, id, name};
}

void TSearch_Pane::Pane_Shown() {
    FileName_Combo->setFocus();
    // The last words are selected, so that typing starts a new search.
    if (QLineEdit* edit = FileName_Combo->lineEdit()) edit->selectAll();
    // A search stopped by hiding the pane may not have ended yet. Its buttons are then left alone,
    // and Search_Ended puts them back.
    if (!Search_Active) {
        Search_Running = false;
        Start_B->setVisible(true);
        Stop_B->setVisible(false);
    }
    Rebuild_Type_Boxes();
    Select_Tree->Rebuild(Catalogue_Model);
    // Other kinds leave the scope as it was. The pending scope is used once and then cleared, so a
    // later showing does not bring it back.
    if (Pending_Scope.Kind == 1 || Pending_Scope.Kind == 2) Apply_Scope(Pending_Scope);
    Pending_Scope = {};
    Update_Go_To_State();
}

void TSearch_Pane::Pane_Hidden() {
    if (Search_Active) Stop();
    Select_Tree->hide();
    // The item sits in a menu handed in from outside, so it does not disappear with the pane and
    // has to be hidden itself.
    GoTo_A->setVisible(false);
}

// Makes scope the current one and shows it: kind 1 is a group, kind 2 a disk, and any other kind
// the whole catalogue. The box is emptied first so that it holds just this one item. A search
// already active is not affected, as it took its disks when it started.
void TSearch_Pane::Apply_Scope(const TSearch_Scope& scope) {
    Current_Scope = scope;
    const TCap_Id where = scope.Kind == 1   ? cap_Search_in_group
                          : scope.Kind == 2 ? cap_Search_in_disk
                                            : cap_Search_all;
    Where_L->setText(Cap(where));
    Disk_Name_E->clear();
    Disk_Name_E->addItem(scope.Name);
    Disk_Name_E->setCurrentIndex(0);
    Update_Title();
}

void TSearch_Pane::Update_Title() {
    // While a search is active the label belongs to it and shows its progress; Search_Ended calls
    // this again once the flag is cleared.
    if (Search_Active) return;
    Search_for_Title->setText(Title_For(FileName_Combo->currentText()));
}

// When the caption cannot be formatted, the name and the scope are joined by a space: report in
// Archive gives "report Archive".
QString TSearch_Pane::Title_For(const QString& name) const {
    return Format_Cap(cap_Search_For, {name.toStdString(), Current_Scope.Name.toStdString()},
                      name + " " + Current_Scope.Name);
}

// Reads the controls at the moment of the call and changes none of them, so a search that had to
// wait for another one to end uses what the controls hold then.
T_Search_Params TSearch_Pane::Search_Params() const {
    T_Search_Params params;
    // Files are searched in any case; the box decides only whether folders are searched too.
    params.Search_Folders = !Files_CB->isChecked();
    params.Search_Files = true;
    params.Name_Parts = FileName_Combo->currentText().toStdString();
    QStringList extensions;
    for (const QCheckBox* box : Type_Boxes_W)
        if (box->isChecked()) extensions << box->toolTip();
    // Ticked boxes holding jpg and doc give "jpg;doc"; with no box ticked the text is empty.
    params.Extensions = extensions.join(';').toStdString();
    auto day = [](const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); };
    const bool dates = Specify_Date_CheckBox->isChecked();
    // A bound counts only when both the date option and its own box are ticked; otherwise 0 is
    // passed for it.
    params.Min_Date = dates && File_Date_Min_Check->isChecked() ? day(File_Date_Min->date()) : 0;
    params.Max_Date = dates && File_Date_Max_Check->isChecked() ? day(File_Date_Max->date()) : 0;
    if (File_Size_Check->isChecked()) {
        params.Size_Condition = static_cast<uint8_t>(File_Size_Condition_CB->currentIndex());
        // The box counts in kilobytes and the parameter in bytes: 10 becomes 10240, and the
        // largest entry, 999999, becomes 1023998976.
        params.Size_Limit = int64_t(File_Size_E->value()) * 1024;
    } else {
        // -1 marks a size that was not specified, because 0 is a value the box itself can give.
        params.Size_Limit = -1;
    }
    return params;
}

void TSearch_Pane::Start() {
    // Without this, a typing pause still running would start a second search and break off the one
    // begun here.
    Typing_Timer->stop();
    Start_Search(false);
}

void TSearch_Pane::Name_Typed() {
    // The typing pause can run out after the pane was hidden, as hiding it stops the timer only
    // when a search is active.
    if (!isVisible()) return;
    // An emptied box would list every file of the catalogue: it clears the list instead.
    if (FileName_Combo->currentText().isEmpty()) {
        if (Search_Active) Stop();
        Hit_Model->Clear();
        Found_Count_L->clear();
        Damage_Note.clear();
        Update_Title();
        Update_Selection_Summary();
        return;
    }
    Start_Search(true);
}

// Begins a search, or arranges for one when another is still active. typed is true for a search
// begun by a typing pause; such a search adds nothing to the history and shows no messages about
// dates or missing hits.
void TSearch_Pane::Start_Search(bool typed) {
    if (Search_Active) {
        // The running search ends first; this one starts when it has.
        Stop();
        // Must follow Stop, which clears Restart. Search_Ended calls Start_Search again, and the
        // controls are read only then: if "ab" is being searched and "abc" and "abcd" follow
        // before it ends, only "abcd" is searched next.
        Restart = true;
        Restart_Typed = typed;
        return;
    }
    const QString name = FileName_Combo->currentText();
    // The comparison ignores case, so Report is not added when report is already listed. The text
    // is written back because adding an item can change the current one.
    if (!typed && !name.isEmpty() && !History().contains(name, Qt::CaseInsensitive)) {
        FileName_Combo->addItem(name);
        FileName_Combo->setEditText(name);
    }
    const T_Search_Params params = Search_Params();
    // Equal dates pass, so a single day can be searched; a maximum of 9 May with a minimum of 10
    // May does not.
    if (Specify_Date_CheckBox->isChecked() && File_Date_Min_Check->isChecked() &&
        File_Date_Max_Check->isChecked() && File_Date_Max->date() < File_Date_Min->date()) {
        // No message interrupts the typing. As nothing has been cleared yet, the hits of the last
        // search stay listed.
        if (typed) return;
        File_Date_Min->setFocus();
        Show_Info(Msg_Text(msg_Date_Max_CANT_by_Most_Min));
        return;
    }
    // Taken here, from the catalogue this thread owns; the search thread needs nothing more of it.
    const TSearch_Disks disks = Search_Disks(Current_Scope.Kind, Current_Scope.Id);

    // The flags are set before the thread starts, since the search ends at its next test once
    // Search_Running is false. Search_Active also keeps edits of the name from changing the title
    // and disables Go to.
    Search_Active = true;
    Search_Running = true;
    User_Stopped = false;
    Typed_Search = typed;
    Damage_Note.clear();
    Set_Parameters_Enabled(false);
    Start_B->setVisible(false);
    Stop_B->setVisible(true);
    Hit_Model->Clear();
    Show_Count();
    Update_Selection_Summary();
    const QString title = Title_For(name);
    Search_for_Title->setText(title);
    Stream = std::make_shared<TStream>(this, ++Serial, title.toStdString());
    emit Running_Changed(true);
    // The captures are copies, so the worker never reads the controls, and its share of the stream
    // keeps that alive for as long as it runs. Exceptions are turned into text here, because one
    // leaving a thread's function would end the program.
    Worker = std::thread([stream = Stream, params, disks] {
        QString error;
        try {
            Search_In_Disks(params, disks, *stream);
        } catch (const std::exception& e) {
            error = Q(e.what());
        } catch (...) {
            error = Q(Cap_Text(cap_Unknown_Error));
        }
        // Posted by the same thread to the same object as the batches, so it arrives after the
        // last of them, and no hits can follow the end of the search.
        QMetaObject::invokeMethod(
            stream->Pane,
            [pane = stream->Pane, serial = stream->Serial, error] { pane->Search_Ended(serial, error); },
            Qt::QueuedConnection);
    });
    Title_Timer->start();
}

void TSearch_Pane::Batch_Arrived(quint64 serial, THit_Pack&& batch) {
    if (serial != Serial) return;
    // Cleared before the rows are added, so the search can prepare the next batch meanwhile. It is
    // cleared for a stopped search too, although the hits of that one are dropped below.
    if (Stream) Stream->In_Flight.store(false, std::memory_order_release);
    if (User_Stopped) return;
    // Has to be read before Append changes the count.
    const bool first = Hit_Model->Count() == 0;
    Hit_Model->Append(std::move(batch));
    Show_Count();
    // The columns are fitted to the first hits now and to a sample of them all at the end, never
    // at each batch: measuring text is what a long list would spend its time on.
    if (first) Columns->Fit();
    if (Events_Hook) Events_Hook();
}

void TSearch_Pane::Search_Ended(quint64 serial, const QString& error) {
    if (serial != Serial) return;
    // Queuing this call was the worker's last step, so the wait is short. The join also frees
    // Worker to take the thread of the next search.
    if (Worker.joinable()) Worker.join();
    Title_Timer->stop();
    // After the join nothing writes to this list any more, and it must be read before the stream
    // is released.
    const std::vector<std::string> damaged = Stream->Damaged_Tables();
    Stream.reset();
    // Cleared before the updates below, which test it: otherwise the title would stay at the last
    // disk searched and Go to would stay disabled.
    Search_Active = false;
    Search_Running = false;
    Set_Parameters_Enabled(true);
    Stop_B->setVisible(false);
    Start_B->setVisible(true);
    Update_Title();
    Columns->Fit();
    Show_Count();
    // Damaged tables may have hidden hits: the status line says so before it describes them.
    Damage_Note = Q(Damaged_Tables_Text(damaged));
    // The status line describes the hits as soon as there are any, not only after a click.
    Update_Selection_Summary();
    emit Running_Changed(false);
    // At most one of these happens. An error cancels a waiting restart, a restart takes the place
    // of the message about no hits, and that message is kept for searches that were neither
    // stopped nor started by typing.
    if (!error.isEmpty()) {
        Restart = false;
        Show_Error(error.toStdString());
    } else if (Restart) {
        // Cleared first, so that the end of the new search does not start it once more.
        Restart = false;
        Run_Command([this] { Start_Search(Restart_Typed); });
    } else if (Hit_Model->Count() == 0 && !User_Stopped && !Typed_Search) {
        Show_Info(Msg_Text(msg_Nothing_Found));
    }
}

void TSearch_Pane::Show_Count() {
    const int count = Hit_Model->Count();
    Found_Count_L->setText(Format_Cap(cap_Found_Count, {count}, QString::number(count)));
}

// The hits and the scope carry ids of the old catalogue, so the list is emptied, a pending scope
// is forgotten and the scope returns to all groups.
void TSearch_Pane::Catalogue_Replaced() {
    Damage_Note.clear();
    Hit_Model->Clear();
    Found_Count_L->clear();
    Pending_Scope = {};
    TSearch_Scope all;
    all.Name = Cap(cap_Search_By_All_Groups);
    Apply_Scope(all);
    Update_Go_To_State();
    Update_Selection_Summary();
}

// Only the name for all groups is a translated caption; a group or disk keeps its own name.
// Applying the scope again also renews the label above the box and, when no search is active, the
// title.
void TSearch_Pane::Language_Changed() {
    TSearch_Scope scope = Current_Scope;
    if (scope.Kind == 0) scope.Name = Cap(cap_Search_By_All_Groups);
    Apply_Scope(scope);
}

// Only asks for the end and returns at once; the search is over when Search_Ended runs. A pending
// typing pause and a waiting restart are cancelled even when no search is active.
void TSearch_Pane::Stop() {
    Typing_Timer->stop();
    Restart = false;
    if (!Search_Active) return;
    User_Stopped = true;
    Search_Running = false;
}

void TSearch_Pane::Set_Parameters_Enabled(bool on) {
    const QList<QWidget*> controls{
        Disk_Name_E,         Files_CB,        Specify_Date_CheckBox,  File_Date_Min_Check,
        File_Date_Max_Check, File_Size_Check, File_Size_Condition_CB, File_Size_E};
    for (QWidget* w : controls) w->setEnabled(on);
    // Typing a new name while a search runs starts the next one.
    const bool name_on = on || Read_Search_As_You_Type();
    FileName_Combo->setEnabled(name_on);
    for (QCheckBox* box : Type_Boxes_W) box->setEnabled(on);
    // A date whose box is not ticked must stay disabled when the other controls are enabled again.
    File_Date_Min->setEnabled(on && File_Date_Min_Check->isChecked());
    File_Date_Max->setEnabled(on && File_Date_Max_Check->isChecked());
    // Edit controls look like the button face while they cannot be changed.
    for (QWidget* w : QList<QWidget*>{FileName_Combo, File_Size_E, File_Date_Min, File_Date_Max}) {
        QPalette p = w->palette();
        // With on true, a date box that is disabled only because it is not ticked keeps the edit
        // colour. The button colour is for boxes locked by a search, so a name box left open for
        // typing keeps its normal look.
        p.setColor(QPalette::Base, w->isEnabled() || on ? palette().color(QPalette::Base)
                                                        : palette().color(QPalette::Button));
        w->setPalette(p);
    }
}

std::vector<std::pair<int, int>> TSearch_Pane::Selected_Runs() const {
    // From the selection's ranges, not row by row: Ctrl+A over a million hits is one range.
    std::vector<std::pair<int, int>> runs;
    for (const QItemSelectionRange& range : Found_ListView->selectionModel()->selection())
        if (range.isValid() && !range.parent().isValid()) runs.emplace_back(range.top(), range.bottom());
    // Ranges come in the order they were selected, so they are sorted before touching ones are
    // joined. Rows 5-7, 0-2 and 3-3 become 0-3 and 5-7: 3 is at most 2 + 1 and joins, while 5 is
    // beyond 3 + 1 and opens a new run.
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& run : runs) {
        if (!merged.empty() && run.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, run.second);
        else
            merged.push_back(run);
    }
    return merged;
}

// Holds one entry for each selected row, in ascending order; the count and the size work on the
// runs instead and need no such list.
QList<int> TSearch_Pane::Selected_Rows() const {
    QList<int> rows;
    for (const auto& [first, last] : Selected_Runs())
        for (int row = first; row <= last; ++row) rows << row;
    return rows;
}

int TSearch_Pane::Hit_Count() const {
    return Hit_Model->Count();
}

// Copies the hits in row order. A row for which the model gives no hit is skipped, so the result
// can be shorter than Hit_Count.
std::vector<TFileFound_Item_Record> TSearch_Pane::All_Hits() const {
    std::vector<TFileFound_Item_Record> hits;
    hits.reserve(size_t(Hit_Model->Count()));
    for (int row = 0; row < Hit_Model->Count(); ++row)
        if (auto hit = Hit_Model->Hit(row)) hits.push_back(std::move(*hit));
    return hits;
}

int TSearch_Pane::Selected_Hit_Count() const {
    int count = 0;
    // Both ends belong to a run: 0-3 and 5-7 count 4 + 3 = 7.
    for (const auto& [first, last] : Selected_Runs()) count += last - first + 1;
    return count;
}

double TSearch_Pane::Selected_Hit_Size() const {
    // A double, so that a very large total loses some precision rather than overflowing. Unlike
    // the count, the sum visits each selected row.
    double sum = 0;
    for (const auto& [first, last] : Selected_Runs())
        for (int row = first; row <= last; ++row) sum += double(Hit_Model->Size_Of(row));
    return sum;
}

// Runs after selection changes and model resets and at the start and end of a search, since the Go
// to state set at its end depends on both the selection and Search_Active.
void TSearch_Pane::Update_Selection_Summary() {
    const int count = Selected_Hit_Count();
    const double size = Selected_Hit_Size();
    const std::string count_text = Number_Str(count);
    const std::string size_text = Size_Kb_Str(size);
    Selected_L->setText(
        Format_Cap(cap_Selected_Count, {count_text, size_text}, Q(count_text) + " / " + Q(size_text)));
    emit Hit_Selection_Changed(count, size);
    Update_Go_To_State();
}

void TSearch_Pane::Update_Go_To_State() {
    const int count = Selected_Hit_Count();
    GotoFile_B->setEnabled(!Search_Active && count > 0);
    GoTo_A->setEnabled(!Search_Active && count > 0);
    // The button accepts several selected hits and goes to the topmost, whereas the menu item is
    // offered for exactly one and only while the pane is visible.
    GoTo_A->setVisible(isVisible() && count == 1);
}

void TSearch_Pane::Go_To() {
    if (Search_Active || Hit_Model->Count() == 0) return;
    const QList<int> rows = Selected_Rows();
    if (rows.isEmpty()) return;
    // The rows are in ascending order, so this is the topmost selected hit and not necessarily the
    // one clicked last.
    const std::optional<TFileFound_Item_Record> hit = Hit_Model->Hit(rows.first());
    if (!hit) return;
    TGo_To_Target target;
    target.Hit_Id = hit->Id;
    target.Is_Folder = hit->Is_Folder;
    target.Name = Q(hit->Name);
    bool found = false;
    T_Disk_Params disk;
    // A disk removed from the catalogue since the search leaves the browser where it was.
    if (Read_Disk_Params(hit->Disk_Id, disk)) {
        if (TDm_Disk* module = Get_Disk_Module(hit->Disk_Id)) {
            if (hit->Is_Folder) {
                Get_Folder_Path(*module, hit->Id, target.Path);
                found = true;
            } else {
                found = Get_File_Path(*module, hit->Id, false, target.Path);
            }
        }
    }
    // The group is taken from the hit, as the path calls receive only the disk's module and an id.
    target.Path.Group_Id = hit->Group_Id;
    // The pane is closed in either case, also when the hit's place was not found and no request
    // goes out.
    if (found) emit Go_To_Requested(target);
    Request_Hide();
}

// While the bound action is checked, unticking it is all that is done here. Pane_Hidden is called
// directly when there is no action or it is already off.
void TSearch_Pane::Request_Hide() {
    if (Search_Action && Search_Action->isChecked()) {
        Search_Action->setChecked(false);
        return;
    }
    Pane_Hidden();
}

void TSearch_Pane::hideEvent(QHideEvent* event) {
    // Whatever hides the pane (the browser shown instead, the window closed) ends a running search.
    if (Search_Active) Stop();
    QWidget::hideEvent(event);
}

bool TSearch_Pane::eventFilter(QObject* watched, QEvent* event) {
    // The box and its line edit are both watched, since the key press can reach either. Returning
    // true ends it at the first of them, so one press starts one search.
    if ((watched == FileName_Combo || watched == FileName_Combo->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Run_Command([this] { Start(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSearch_Pane::keyPressEvent(QKeyEvent* event) {
    // The name box starts the search itself when Enter is pressed in it.
    const bool in_name_box = FileName_Combo->isAncestorOf(focusWidget()) || focusWidget() == FileName_Combo;
    // Enter acts as whichever of the two buttons is showing. Other keys, and Enter coming from the
    // name box, go on to QWidget.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !in_name_box) {
        (Search_Active ? Stop_B : Start_B)->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zavrin
