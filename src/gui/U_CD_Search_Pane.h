#pragma once
// The search pane (TFind_Params): what to look for and where on the left, the hits on the right, with
// the splitter whose position the settings file keeps. The search runs on a thread of its own and
// hands its hits over in batches while the window stays live; typing a name searches again after a
// short pause. Go to leads to a hit.

#include "search/U_CD_Search.h"

#include "U_CD_Select_Disk_from_Tree.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <thread>

class QAbstractItemModel;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTimer;
class QToolButton;
class QTableView;

namespace zavrin {

class TColumn_Widths;
class THit_List_Model;
class THit_Pack;

// Where Go to leads: the hit's folder (for a file, the folder holding it) and the hit itself.
struct TGo_To_Target {
    TFolderPath Path;
    int32_t Hit_Id = 0;
    bool Is_Folder = false;
    QString Name;
};

class TSearch_Pane : public QWidget {
    Q_OBJECT
public:
    explicit TSearch_Pane(QWidget* parent = nullptr);
    ~TSearch_Pane() override;

    QSplitter* Splitter() const { return Find_Splitter; }
    QWidget* Parameters() const { return Parameters_W; }
    QWidget* Hits() const { return Hits_W; }

    // The main window's parts the pane uses: the Search action (run to hide the pane), Copy to, the
    // file list's pop-up menu (shown over the hits, with the pane's Go to item added), and the
    // catalogue tree's model that the scope drop-down copies.
    void Bind_Main(QAction* search_action, QAction* copy_to_action, QMenu* files_menu);
    void Bind_Catalogue_Model(const QAbstractItemModel* model) { Catalogue_Model = model; }

    // Called by the main window when it shows or hides the pane.
    void Pane_Shown();
    void Pane_Hidden();
    // "Search in selected": the scope applied the next time the pane is shown (kind 1 group, 2 disk).
    void Set_Pending_Scope(int kind, int32_t id, const QString& name);
    // The whole catalogue was replaced (an archive restored): the hits and a group or disk scope
    // named what is gone, so the pane starts again with no hits over all groups.
    void Catalogue_Replaced();
    // Another language was chosen: the texts the pane composed itself (the scope "All groups",
    // "Search in", the title) are made again in it.
    void Language_Changed();
    const TSearch_Scope& Scope() const { return Current_Scope; }

    // Searches now with the parameters in the controls (Start, Enter); a running search is stopped
    // and this one follows it.
    void Start();
    // Ends the running search; hits it had not handed over yet are not shown.
    void Stop();
    void Go_To();
    bool Running() const { return Search_Active; }
    // How long typing rests before the name is searched.
    static constexpr int Typing_Pause_Ms = 150;

    // The first count selected hits' sum (as the selection summary computes it).
    int Selected_Hit_Count() const;
    // Every hit in the list, in its order (what "Export hits" writes).
    std::vector<TFileFound_Item_Record> All_Hits() const;
    int Hit_Count() const;
    double Selected_Hit_Size() const;
    // The selected hits' rows in list order.
    QList<int> Selected_Rows() const;

    // What the last search says of damaged tables that may have hidden hits; empty when none.
    QString Damage_Note;

    // Called after each batch of hits is shown (tests stop or hide there).
    void Set_Events_Hook(std::function<void()> hook) { Events_Hook = std::move(hook); }

    // Controls, by their form names.
    QLabel* Search_L;
    QToolButton* Close_B;
    QLabel* Name_Part_L;
    QComboBox* FileName_Combo;
    QLabel* Where_L;
    QComboBox* Disk_Name_E;
    QGroupBox* Search_Param_G;
    QCheckBox* Files_CB;
    QWidget* FileTypes_List;
    QCheckBox* Specify_Date_CheckBox;
    QWidget* Date_Panel;
    QCheckBox* File_Date_Min_Check;
    QDateEdit* File_Date_Min;
    QCheckBox* File_Date_Max_Check;
    QDateEdit* File_Date_Max;
    QWidget* Size_Panel;
    QCheckBox* File_Size_Check;
    QComboBox* File_Size_Condition_CB;
    QSpinBox* File_Size_E;
    QPushButton* Start_B;
    QPushButton* Stop_B;
    QPushButton* GotoFile_B;
    QLabel* Search_for_Title;
    QLabel* Found_Count_L;
    QTableView* Found_ListView;
    QLabel* Selected_L;
    QToolButton* CopyTo_B;
    QAction* GoTo_A; // the file list pop-up's "Go to"
    TSelect_Disk_from_Tree* Select_Tree;
    THit_List_Model* Hit_Model;

    QList<QCheckBox*> Type_Boxes() const { return Type_Boxes_W; }
    QStringList History() const;
    // The parameters Start would search with.
    T_Search_Params Search_Params() const;

signals:
    void Go_To_Requested(const zavrin::TGo_To_Target& target);
    // The hit selection changed: the main window updates its command states and status bar.
    void Hit_Selection_Changed(int count, double size);
    // A search started or ended: meanwhile nothing may change the catalogue.
    void Running_Changed(bool running);

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TStream;

    void Build_Parameters();
    void Build_Results();
    void Rebuild_Type_Boxes();
    void Apply_Scope(const TSearch_Scope& scope);
    void Update_Title();
    void Update_Go_To_State();
    void Update_Selection_Summary();
    void Set_Parameters_Enabled(bool on);
    void Request_Hide();
    void Start_Search(bool typed);
    void Name_Typed();
    void Batch_Arrived(quint64 serial, THit_Pack&& batch);
    void Search_Ended(quint64 serial, const QString& error);
    QString Title_For(const QString& name) const;
    void Show_Count();
    // The selected rows as sorted, separate [first, last] runs.
    std::vector<std::pair<int, int>> Selected_Runs() const;

    QSplitter* Find_Splitter;
    QWidget* Parameters_W;
    QWidget* Hits_W;
    QList<QCheckBox*> Type_Boxes_W;
    TSearch_Scope Current_Scope;
    TSearch_Scope Pending_Scope;
    bool Search_Active = false; // a search thread runs
    std::thread Worker;
    std::shared_ptr<TStream> Stream;
    quint64 Serial = 0;        // of the latest search; batches of an earlier one are dropped
    bool User_Stopped = false; // the list no longer grows
    bool Typed_Search = false; // started by typing: no history entry, no message box
    bool Restart = false, Restart_Typed = false; // the search to start once the running one ends
    QTimer* Typing_Timer = nullptr;
    QTimer* Title_Timer = nullptr;
    TColumn_Widths* Columns = nullptr;
    QAction* Search_Action = nullptr;
    QMenu* Files_Menu = nullptr;
    const QAbstractItemModel* Catalogue_Model = nullptr;
    std::function<void()> Events_Hook;
};

} // namespace zavrin
