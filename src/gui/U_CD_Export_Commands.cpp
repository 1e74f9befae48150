/*
 * Connects the four export actions to one routine that asks for a file, runs the export behind the
 * progress window and lists the problems met. The group and disk actions take their ids from the
 * tree's selection through Selected_Scope, which Update_Export_States also uses to enable them.
 * Hits come from the search pane and are passed along with the whole catalogue's disks.
 */
#include "U_CD_Export_Commands.h"

#include "app/U_CD_Dialogs.h"
#include "app/U_CD_Messages.h"
#include "report/U_CD_Export.h"

#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Language.h"
#include "U_CD_Main.h"
#include "U_CD_Search_Pane.h"
#include "U_CD_Select_Disk_from_Tree.h"

#include <QAction>
#include <QDir>

namespace zavrin {

namespace {

// A proposal for the file's name: no folder separators or leading dots from a disk's name.
QString File_Base(const QString& name) {
    QString base = name;
    // Separators go first, then the leading dots: "../a" becomes ".._a" and then "_a". A name made
    // only of dots ends up empty and falls back to "export".
    base.replace('/', '_');
    while (base.startsWith('.')) base.remove(0, 1);
    return base.isEmpty() ? QStringLiteral("export") : base;
}

// Carries the exporter's callbacks to the progress window: each finished disk is one step, and the
// window's Cancel is the answer to Cancelled.
class TProgress_Listener : public TExport_Listener {
public:
    explicit TProgress_Listener(TAdd_Disk_Progress& progress) : m_progress(progress) {}
    void Disk_Done(size_t, size_t, int64_t) override { m_progress.Step_Work(); }
    bool Cancelled() override { return m_progress.Cancelled(); }

private:
    TAdd_Disk_Progress& m_progress;
};

// disks: those to export, or with hits every disk (for the hits' names and groups).
void Export_To_File(TMainForm_CD& main, const QString& caption, const QString& name,
                    const std::vector<TExport_Disk>& disks, const std::vector<TFileFound_Item_Record>* hits) {
    int kind = 0;
    const QString file =
        Ask_Save_File_Kind(&main, caption, QDir(QDir::homePath()).filePath(File_Base(name) + ".csv"),
                           {QString::fromStdString(Cap_Text(cap_Export_Csv_Files)),
                            QString::fromStdString(Cap_Text(cap_Export_Json_Files))},
                           {"csv", "jsonl"}, kind);
    if (file.isEmpty()) return;
    // kind is the position of the chosen filter in the lists above, so 1 is JSON Lines; their
    // order must match this test.
    const TExport_Format format = kind == 1 ? TExport_Format::Json : TExport_Format::Csv;
    const std::string path = file.toStdString();
    TAdd_Disk_Progress& progress = Add_Disk_Progress(&main);
    TProgress_Listener listener(progress);
    TExport_Result result;
    // Exporting hits counts as a single step, made by hand below, because Export_Hits gets no
    // listener; otherwise the gauge has one step per disk.
    progress.Run_Stepped_Work(
        Cap_Text(cap_Export_Caption), Cap_Text(cap_Export_Progress), hits ? 1 : int64_t(disks.size()), [&] {
            TExport_File out(path);
            TExport_Writer writer(format, [&](std::string_view bytes) { out.Write(bytes); });
            if (hits) {
                Export_Hits(*hits, disks, writer);
                progress.Step_Work();
            } else {
                result = Export_Catalogue(disks, writer, &listener);
            }
            // Cancelled: the temporary goes, the chosen name is not touched.
            if (result.Cancelled || progress.Cancelled()) return;
            // The writer passes its bytes on to the file, so it is flushed before Commit gives the
            // file its chosen name.
            writer.Flush();
            out.Commit();
        });
    // Only Export_Catalogue fills the result, so an export of hits always ends here. Problems do
    // not stop the commit; they are listed afterwards.
    if (result.Problems.empty()) return;
    std::string lines;
    for (const std::string& problem : result.Problems) lines += (lines.empty() ? "" : "\n") + problem;
    // The table's text marks its line break as the language files do: "\n".
    const std::string marked = Cap_Text(cap_Export_Damaged);
    std::string text;
    for (size_t i = 0; i < marked.size(); ++i) {
        // A backslash followed by n becomes one line break, and the extra step below skips the n.
        // A backslash before another character, or at the very end, is kept.
        const bool line_break = marked[i] == '\\' && i + 1 < marked.size() && marked[i + 1] == 'n';
        text += line_break ? '\n' : marked[i];
        i += line_break ? 1 : 0;
    }
    Show_Error(Format_Text(text, {lines}));
}

QString Caption_Of(const QAction* action) {
    return Without_Mnemonic(action->text());
}

} // namespace

TTree_Scope Selected_Scope(TMainForm_CD& main) {
    TTree_Scope scope;
    if (!main.Tree()) return scope;
    QModelIndex node = main.Tree()->currentIndex();
    if (!node.isValid()) return scope;
    QModelIndex disk;
    // Climbs to the root while disk trails one level behind, so it ends on the group's direct
    // child. From a folder in disk D of group G, node ends at G and disk at D; with G itself
    // selected the loop never runs and disk stays invalid.
    while (node.parent().isValid()) {
        disk = node;
        node = node.parent();
    }
    scope.Group = node.data(TSelect_Disk_from_Tree::Source_Id_Role).toInt();
    scope.Group_Name = node.data(Qt::DisplayRole).toString();
    if (disk.isValid()) {
        scope.Disk = disk.data(TSelect_Disk_from_Tree::Source_Id_Role).toInt();
        scope.Disk_Name = disk.data(Qt::DisplayRole).toString();
    }
    return scope;
}

void Connect_Export_Commands(TMainForm_CD& main) {
    main.Connect_Command(main.Export_Catalogue_A, [&main] {
        Export_To_File(main, Caption_Of(main.Export_Catalogue_A), QStringLiteral("catalogue"),
                       Export_Disks(0, 0), nullptr);
    });
    main.Connect_Command(main.Export_Group_A, [&main] {
        // The selection is read when the command runs, not when it is connected. With no group
        // selected the id is 0 and nothing is asked.
        const TTree_Scope scope = Selected_Scope(main);
        if (scope.Group <= 0) return;
        Export_To_File(main, Caption_Of(main.Export_Group_A), scope.Group_Name, Export_Disks(1, scope.Group),
                       nullptr);
    });
    main.Connect_Command(main.Export_Disk_A, [&main] {
        const TTree_Scope scope = Selected_Scope(main);
        if (scope.Disk <= 0) return;
        Export_To_File(main, Caption_Of(main.Export_Disk_A), scope.Disk_Name, Export_Disks(2, scope.Disk),
                       nullptr);
    });
    main.Connect_Command(main.Export_Hits_A, [&main] {
        if (main.Search_Pane()->Running()) return;
        // This local list outlives the call below, which only receives a pointer to it.
        const std::vector<TFileFound_Item_Record> hits = main.Search_Pane()->All_Hits();
        if (hits.empty()) return;
        Export_To_File(main, Caption_Of(main.Export_Hits_A), QStringLiteral("hits"), Export_Disks(0, 0),
                       &hits);
    });
}

void Update_Export_States(TMainForm_CD& main) {
    const TTree_Scope scope = Selected_Scope(main);
    // A selected disk or folder also enables the group export, since its scope includes the group
    // above it.
    main.Export_Group_A->setEnabled(scope.Group > 0);
    main.Export_Disk_A->setEnabled(scope.Disk > 0);
    const bool hits_shown = main.Search_Mode();
    main.Export_Hits_A->setVisible(hits_shown);
    // Hits can be exported only from a finished search that found something; the command itself
    // checks the same again.
    main.Export_Hits_A->setEnabled(hits_shown && !main.Search_Pane()->Running() &&
                                   main.Search_Pane()->Hit_Count() > 0);
}

} // namespace zavrin
