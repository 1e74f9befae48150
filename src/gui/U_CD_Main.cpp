#include "U_CD_Main.h"

#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"

#include "U_CD_Hardware.h"

#include "U_CD_About.h"
#include "U_CD_Add_Disk.h"
#include "U_CD_Archive_Commands.h"
#include "U_CD_Browser.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_Empty_Hint.h"
#include "U_CD_Error_Handler.h"
#include "U_CD_Export_Commands.h"
#include "U_CD_FileIcons.h"
#include "U_CD_File_List_View.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Help.h"
#include "U_CD_Hit_List_Model.h"
#include "U_CD_Language.h"
#include "U_CD_Quick_Info_Panel.h"
#include "U_CD_Quick_Info_Show.h"
#include "U_CD_Reports.h"
#include "U_CD_Screen.h"
#include "U_CD_Search_Pane.h"
#include "U_CD_Select_CDDrive.h"
#include "U_CD_Source_Chooser.h"
#include "U_CD_Verify_Commands.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDropEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace zavrin {

namespace {

constexpr int Main_Min_Width = 350;
constexpr int Main_Min_Height = 400;
constexpr int Left_Pane_Min_Width = 100;
constexpr int Left_Pane_Max_Width = 300;
constexpr int Help_Context_Main = 10;
constexpr int Help_Context_Search = 20;
} // namespace

namespace {

// The path strip above the file list: bold text on a grey strip, both taken from the palette's
// text and base colours so the strip reads in a light and in a dark colour scheme alike.
class TPath_Bar : public QLabel {
public:
    explicit TPath_Bar(QWidget* parent) : QLabel(parent) {
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
        setMargin(3);
        setAutoFillBackground(true);
        Follow_Palette();
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && !Setting) Follow_Palette();
    }

private:
    void Follow_Palette() {
        QPalette pal = palette();
        const QColor base = pal.color(QPalette::Base), text = pal.color(QPalette::Text);
        auto mix = [&](int a, int b) { return (a * 45 + b * 55) / 100; };
        const QColor strip(mix(base.red(), text.red()), mix(base.green(), text.green()),
                           mix(base.blue(), text.blue()));
        pal.setColor(QPalette::Window, strip);
        pal.setColor(QPalette::WindowText, base);
        Setting = true;
        setPalette(pal);
        Setting = false;
    }
    bool Setting = false;
};

} // namespace

QRect Keep_On_Screens(const QRect& saved, const QList<QRect>& screens) {
    if (screens.isEmpty()) return saved;
    // The screen that shows most of the window; the first (the primary) when none shows any.
    QRect screen = screens.first();
    int64_t shown = 0;
    for (const QRect& s : screens) {
        const QRect common = s.intersected(saved);
        const int64_t area = common.isEmpty() ? 0 : int64_t(common.width()) * common.height();
        if (area > shown) {
            shown = area;
            screen = s;
        }
    }
    QRect r(saved.topLeft(), saved.size().boundedTo(screen.size()));
    // The top edge must lie on the screen with room to grab the window; otherwise it moves in whole.
    constexpr int Grip = 48;
    const bool reachable = shown > 0 && r.size() == saved.size() && r.top() >= screen.top() &&
                           r.top() <= screen.bottom() - Grip && r.right() >= screen.left() + Grip &&
                           r.left() <= screen.right() - Grip;
    if (!reachable)
        r.moveTo(std::clamp(r.left(), screen.left(), screen.right() - r.width() + 1),
                 std::clamp(r.top(), screen.top(), screen.bottom() - r.height() + 1));
    return r;
}

TMainForm_CD::TMainForm_CD(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainForm_CD");
    setWindowTitle(Application_Title());
    setProperty("help_context", Help_Context_Main);
    // Folders, volumes and images dropped on the window are offered for adding.
    setAcceptDrops(true);
    Create_Actions();
    Create_Menus();
    Create_Tool_Bar();
    Create_Client_Area();
    Connect_Frame_Commands();
    Install_Help_Key();
    Browser_W = new TBrowser(this);
    Connect_Browser();
    Quick_Info_Toggle_A->setChecked(Quick_Info_Visible);
    Files_Large_A->setChecked(true);
    Zavrin_Homepage_A->setVisible(!Read_Home_Page().empty());
    Update_Command_States();
}

TMainForm_CD::~TMainForm_CD() {
    // The browser watches the focus and the views; it goes before the widgets it watches.
    delete Browser_W;
}

void TMainForm_CD::Create_Client_Area() {
    Pages = new QStackedWidget(this);
    Pages->setObjectName("Client_Pages");

    Folders_Panel = new QWidget(Pages);
    Folders_Panel->setObjectName("Folders_Panel");
    Path_L = new TPath_Bar(Folders_Panel);
    Path_L->setObjectName("Path_L");
    Path_L->setTextInteractionFlags(Qt::TextSelectableByMouse);

    File_Splitter_W = new QSplitter(Qt::Horizontal, Folders_Panel);
    File_Splitter_W->setObjectName("File_Splitter");
    File_Splitter_W->setChildrenCollapsible(false);
    // The splitter sets its own size limits from its children, so the pane's limits sit on a holder.
    Left_Pane_W = new QWidget(File_Splitter_W);
    Left_Pane_W->setObjectName("Left_Pane");
    Left_Splitter_W = new QSplitter(Qt::Vertical, Left_Pane_W);
    Left_Splitter_W->setObjectName("Left_Splitter");
    auto* left_layout = new QVBoxLayout(Left_Pane_W);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->addWidget(Left_Splitter_W);
    Left_Splitter_W->setChildrenCollapsible(false);
    Tree_W = new TCatalogue_Tree(Left_Splitter_W);
    Quick_Info_W = new TQuick_Info_Panel(Left_Splitter_W);
    Left_Splitter_W->setStretchFactor(0, 1);
    Left_Splitter_W->setStretchFactor(1, 0);
    Files_W = new TFile_List_View(File_Splitter_W);
    Files_W->setContextMenuPolicy(Qt::CustomContextMenu);
    Empty_Hint_W = new TEmpty_Catalogue_Hint(Files_W, Add_Disk_A);
    // The left pane keeps its width when the window is resized.
    File_Splitter_W->setStretchFactor(0, 0);
    File_Splitter_W->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(Folders_Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(Path_L);
    layout->addWidget(File_Splitter_W, 1);

    Search_W = new TSearch_Pane(Pages);
    Search_W->setProperty("help_context", Help_Context_Search);
    Search_W->setProperty("lng_section", "Find_Params");
    Pages->addWidget(Folders_Panel);
    Pages->addWidget(Search_W);
    setCentralWidget(Pages);

    Status_L = new QLabel(this);
    Status_L->setObjectName("Status_L");
    statusBar()->setObjectName("StatusBar");
    statusBar()->addWidget(Status_L, 1);
}

void TMainForm_CD::Connect_Command(QAction* action, std::function<void()> handler) {
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { Run_Command(handler); });
}

void TMainForm_CD::Connect_Frame_Commands() {
    connect(Exit_A, &QAction::triggered, this, &QWidget::close);
    connect(Search_A, &QAction::toggled, this,
            [this](bool on) { Run_Command([&] { Set_Search_Mode(on); }); });
    auto toggle = [this](QAction* action, bool& option) {
        Connect_Command(action, [this, action, &option] {
            option = action->isChecked();
            Apply_Toolbar_Options();
        });
    };
    toggle(Show_ToolBar_Caption_A, Show_ToolBar_Caption);
    toggle(ToolBarImageLarge_A, ToolBar_ImageLarge);
    toggle(ToolBarCaptionList_A, ToolBar_Caption_List);
    toggle(Quick_Info_Toggle_A, Quick_Info_Visible);
    connect(Quick_Info_W->Close_Button(), &QToolButton::clicked, Quick_Info_Toggle_A, &QAction::trigger);
    for (QAction* a : View_Group->actions())
        Connect_Command(a, [this, a] { Set_View_Mode(a->data().toInt()); });
    Connect_Command(Files_Next_ViewMode_A, [this] { Next_View_Mode(); });
    Connect_Command(Selectlanguage_Item, [this] { Select_Language(); });
    Connect_Command(Dark_Palette_A, [this] { Set_Dark_Palette(Dark_Palette_A->isChecked()); });
    Connect_Command(Open_Close_CDROM_A, [] {
        // Without an optical drive there is no door: say so rather than do nothing.
        if (Drive_Backend().List_Drives(true).empty()) {
            Show_Info(Msg_Text(msg_No_Optical_Drive));
            return;
        }
        Open_CD_Door();
    });
    Connect_Command(Report_A, [this] { Reports_Window(this).exec(); });
    Connect_Command(Help_A, [] { Show_Help(0); });
    Connect_Command(About_A, [this] { About_Window(this).Show_About(); });
    Connect_Command(Zavrin_Homepage_A, [] {
        QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(Read_Home_Page())));
    });
    Connect_Disk_Commands(*this);
    Connect_Copy_Commands(*this);
    Connect_Archive_Commands(*this);
    Connect_Export_Commands(*this);
    Connect_Verify_Commands(*this);
    // The search pane: hiding it goes through Search_A; "Search in selected" scopes it to the tree's
    // selected group (top level) or disk (below a group).
    Search_W->Bind_Main(Search_A, Copy_To_A, Files_List_Menu);
    connect(Search_W, &TSearch_Pane::Running_Changed, this, [this](bool running) {
        Update_Command_States();
        if (!running) Offer_Waiting_Sources();
    });
    connect(Search_W, &TSearch_Pane::Hit_Selection_Changed, this, [this](int count, double) {
        Selection.Hit_Selected_Count = count;
        Update_Command_States();
        if (Browser_W && Search_Mode()) Run_Command([this] { Browser_W->Show_Selection_Status(); });
    });
    Connect_Command(Search_in_Selected_A, [this] {
        const QModelIndex node = Tree_W->currentIndex();
        if (!node.isValid() || (node.parent().isValid() && node.parent().parent().isValid())) return;
        Search_W->Set_Pending_Scope(node.parent().isValid() ? 2 : 1,
                                    node.data(TSelect_Disk_from_Tree::Source_Id_Role).toInt(),
                                    node.data(Qt::DisplayRole).toString());
        Search_A->toggle();
    });
    connect(Files_W, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { Files_List_Menu->popup(Files_W->mapToGlobal(at)); });
}

void TMainForm_CD::Connect_Browser() {
    Search_W->Bind_Catalogue_Model(Browser_W->Tree_Model());
    // The hits name and picture each type as the file list does, from the one cache.
    Search_W->Hit_Model->Set_Type_Lookup([](const std::string& extension, QIcon* icon) {
        QString name;
        const int index = File_Icons().File_Icon_Index(extension, &name);
        if (icon) *icon = File_Icons().Image(index);
        return name;
    });
    connect(Search_W, &TSearch_Pane::Go_To_Requested, this,
            [this](const TGo_To_Target& target) { Run_Command([&] { Go_To_Hit(target); }); });
}

void TMainForm_CD::Go_To_Hit(const TGo_To_Target& target) {
    Set_Search_Mode(false);
    if (!Browser_W->Go_To_Folder(target.Path)) return;
    // Matched by id and kind, not by name: a folder's content may hold another object of that name.
    Browser_W->Select_Item(target.Hit_Id, target.Is_Folder ? ok_Folder : ok_File);
}

void TMainForm_CD::Set_View_Mode(int mode) {
    Files_W->Apply_View_Mode(mode);
    for (QAction* a : View_Group->actions())
        if (a->data().toInt() == Files_W->View_Mode()) a->setChecked(true);
}

void TMainForm_CD::Next_View_Mode() {
    Set_View_Mode(Files_W->View_Mode() % fv_Detail + 1);
}

bool TMainForm_CD::Search_Mode() const {
    return Pages->currentWidget() == Search_W;
}

void TMainForm_CD::Set_Search_Mode(bool on) {
    if (!on) Search_W->Pane_Hidden();
    Pages->setCurrentWidget(on ? static_cast<QWidget*>(Search_W) : Folders_Panel);
    if (Search_A->isChecked() != on) Search_A->setChecked(on);
    if (on && !Find_Splitter_Placed) Place_Find_Splitter();
    if (on) Search_W->Pane_Shown();
    Update_Command_States();
    // The status bar speaks of the list in view: the hits or the file list. Back in browse mode the
    // quick info catches up with a disk added or changed meanwhile, unless list items are selected.
    if (!Browser_W) return;
    if (!on && Files_W->Selected_Rows().isEmpty())
        Browser_W->Show_Selection_Info(true);
    else
        Browser_W->Show_Selection_Status();
}

void TMainForm_CD::Set_Selection_State(const TCommand_State_Input& state) {
    Selection = state;
    Update_Command_States();
}

void TMainForm_CD::Update_Command_States() {
    TCommand_State_Input in = Selection;
    in.Search_Mode = Search_Mode();
    States = Evaluate_Command_States(in);
    // A search reads the table files on a thread of its own: nothing may change them meanwhile.
    const bool searching = Search_W->Running();
    for (QAction* a : {Add_Disk_A, Extract_From_Arc_A}) {
        a->setEnabled(!searching);
        Show_Busy_Hint(a, searching);
    }
    Add_Group_A->setEnabled(States.Add_Group);
    Rename_A->setEnabled(States.Rename);
    Del_A->setEnabled(States.Del);
    Copy_To_A->setEnabled(States.Copy_To);
    Properties_A->setEnabled(States.Properties);
    Execute_File_A->setEnabled(States.Execute_File);
    Execute_File_A->setVisible(States.Execute_File);
    Level_Up_A->setEnabled(States.Level_Up);
    Files_Next_ViewMode_A->setEnabled(States.View_Mode);
    View_Mode_TB->setEnabled(States.View_Mode);
    Icons_Item->menuAction()->setEnabled(States.View_Mode);
    Arrange_Item->menuAction()->setEnabled(States.View_Mode);
    Quick_Info_Toggle_A->setEnabled(States.View_Mode);
    Update_Export_States(*this);
    Update_Verify_States(*this);
}

int TMainForm_CD::Toolbar_Button_Height() const {
    const int text = Show_ToolBar_Caption ? QFontMetrics(Tool_Bar_W->font()).height() : 0;
    return text + (ToolBar_ImageLarge ? 30 : 22);
}

void TMainForm_CD::Apply_Toolbar_Options() {
    Qt::ToolButtonStyle style = Qt::ToolButtonIconOnly;
    if (Show_ToolBar_Caption)
        style = ToolBar_Caption_List ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon;
    Tool_Bar_W->setToolButtonStyle(style);
    View_Mode_TB->setToolButtonStyle(style);
    const int image = ToolBar_ImageLarge ? 24 : 16;
    Tool_Bar_W->setIconSize(QSize(image, image));
    View_Mode_TB->setIconSize(QSize(image, image));
    const int height = Toolbar_Button_Height();
    for (QAction* a : Tool_Bar_W->actions()) {
        QWidget* button = Tool_Bar_W->widgetForAction(a);
        if (button && button != Tool_Spacer) button->setFixedHeight(height);
    }
    Quick_Info_W->setVisible(Quick_Info_Visible);
}

void TMainForm_CD::Set_Splitter_Left(QSplitter* splitter, int left) {
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2) return;
    const int total = sizes[0] + sizes[1];
    sizes[0] = left;
    sizes[1] = std::max(total - left, 1);
    splitter->setSizes(sizes);
}

void TMainForm_CD::Place_Find_Splitter() {
    Find_Splitter_Placed = true;
    Set_Splitter_Left(Search_W->Splitter(), Find_Splitter_Left);
}

void TMainForm_CD::Load_View_Settings() {
    const bool maximize = Read_Maximize();
    const int file_splitter = Read_File_Splitter();
    Find_Splitter_Left = Read_Find_Splitter();
    // Geometry before the state, so that leaving the maximized state returns to the stored size.
    // The client area is stored and restored alike, on a screen that is there now.
    const QRect saved(Read_Left(), Read_Top(), Read_Width(), Read_Height());
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen()) screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) screens << screen->availableGeometry();
    setGeometry(Keep_On_Screens(saved, screens));
    if (maximize) setWindowState(windowState() | Qt::WindowMaximized);
    Set_Splitter_Left(File_Splitter_W, file_splitter);
    // The search pane is hidden until search mode; its splitter is placed when it first shows.
    if (Search_Mode()) Place_Find_Splitter();

    Show_ToolBar_Caption = Read_Show_ToolBar_Caption();
    ToolBar_ImageLarge = Read_ToolBar_ImageLarge();
    ToolBar_Caption_List = Read_ToolBar_Caption_List();
    Quick_Info_Visible = Read_Quick_Info_Toggle();
    const int view_mode = Read_Files_Icon_View();
    CD_Prop_Adv_Add = Read_CD_Prop_Adv_Add();
    CD_Prop_Adv_Edit = Read_CD_Prop_Adv_Edit();
    Show_ToolBar_Caption_A->setChecked(Show_ToolBar_Caption);
    ToolBarImageLarge_A->setChecked(ToolBar_ImageLarge);
    ToolBarCaptionList_A->setChecked(ToolBar_Caption_List);
    Quick_Info_Toggle_A->setChecked(Quick_Info_Visible);
    Set_View_Mode(view_mode);
    Last_Used_Group = Read_Last_Used_Group();
}

void TMainForm_CD::Save_View_Settings() {
    // One replacement of the settings file for all of them.
    TSettings_Batch batch;
    Write_Show_ToolBar_Caption(Show_ToolBar_Caption);
    Write_ToolBar_ImageLarge(ToolBar_ImageLarge);
    Write_ToolBar_Caption_List(ToolBar_Caption_List);
    Write_Quick_Info_Toggle(Quick_Info_Visible);
    Write_Files_Icon_View(Files_W->View_Mode());
    // The client area, as Load_View_Settings restores it; the frame's position would make the
    // window creep by its title bar's height at every start.
    const QRect area = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    Write_Top(area.y());
    Write_Left(area.x());
    Write_Height(area.height());
    Write_Width(area.width());
    Write_File_Splitter(File_Splitter_W->sizes().value(0));
    Write_Find_Splitter(Find_Splitter_Placed ? Search_W->Splitter()->sizes().value(0) : Find_Splitter_Left);
    Write_Maximize(isMaximized());
    Write_CD_Prop_Adv_Add(CD_Prop_Adv_Add);
    Write_CD_Prop_Adv_Edit(CD_Prop_Adv_Edit);
    Write_Last_Used_Group(Last_Used_Group);
    batch.Finish();
}

void TMainForm_CD::Load_Images() {
    const QVector<QIcon> tools = Load_Tool_Images();
    for (QAction* a : findChildren<QAction*>()) {
        const int index = a->property("tool_image").toInt();
        if (a->property("tool_image").isValid() && index >= 0 && index < tools.size())
            a->setIcon(tools[index]);
    }
}

void TMainForm_CD::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (Shown_Once) return;
    Shown_Once = true;
    // The show handler runs once: view settings, size limits, catalogue, tree, images, browse mode.
    Run_Command([this] {
        Load_View_Settings();
        Apply_Toolbar_Options();
    });
    setMinimumSize(Main_Min_Width, Main_Min_Height);
    Left_Pane_W->setMinimumWidth(Left_Pane_Min_Width);
    Left_Pane_W->setMaximumWidth(Left_Pane_Max_Width);
    Run_Command([this] { Browser_W->Open_Catalogue(); });
    Load_Images();
    Browser_W->Load_Images();
    Set_Search_Mode(false);
    Browser_W->Select_First_Group();
    Update_Command_States();
}

void TMainForm_CD::Set_Dark_Palette(bool on) {
    Dark_Palette_A->setChecked(on);
    if (on == Dark_Palette_In_Use()) return;
    on ? Use_Dark_Fusion_Palette() : Use_Start_Palette();
    // The pictures are drawn in the palette's colours: draw them again.
    Load_Images();
    Browser_W->Load_Images();
    Write_Dark_Palette(on);
}

void TMainForm_CD::closeEvent(QCloseEvent* event) {
    // A settings file that cannot be written is reported; the window closes all the same.
    Run_Command([this] { Save_View_Settings(); });
    event->accept();
}

void TMainForm_CD::Show_From_Other_Instance() {
    // Only a minimised window changes its state: a maximised one stays maximised, and a normal
    // one keeps its place and size.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible()) show();
    raise();
    activateWindow();
}

void TMainForm_CD::Request_Add_Source(const QString& source) {
    Show_From_Other_Instance();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        // The add-disk dialog, open already, takes the source.
        if (auto* add = qobject_cast<TAdd_Disk*>(modal)) {
            add->Take_Source(source);
            return;
        }
    }
    Waiting_Sources << source;
    // Not from inside the drop: the file manager that started the drag waits until it returns.
    QTimer::singleShot(0, this, [this] { Offer_Waiting_Sources(); });
}

void TMainForm_CD::Offer_Waiting_Sources() {
    if (Waiting_Sources.isEmpty()) return;
    // Another dialog (a question, a scan) is open: the source is offered once it has closed. A
    // running search offers it when it ends.
    if (Search_W->Running()) return;
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(250, this, [this] { Offer_Waiting_Sources(); });
        return;
    }
    const QString source = Waiting_Sources.takeFirst();
    emit Add_Source_Requested(source);
    if (!Waiting_Sources.isEmpty()) QTimer::singleShot(0, this, [this] { Offer_Waiting_Sources(); });
}

void TMainForm_CD::dragEnterEvent(QDragEnterEvent* event) {
    // A file is judged by its content, read once as the drag comes in, not at every move.
    Drag_Takes_Source = !Source_From_Drop(event->mimeData()).isEmpty();
    if (Drag_Takes_Source) event->acceptProposedAction();
}

void TMainForm_CD::dragMoveEvent(QDragMoveEvent* event) {
    if (Drag_Takes_Source) event->acceptProposedAction();
}

void TMainForm_CD::dropEvent(QDropEvent* event) {
    const QString source = Source_From_Drop(event->mimeData());
    if (source.isEmpty()) return;
    event->acceptProposedAction();
    Request_Add_Source(source);
}

} // namespace zavrin
