/*
 * Keeps a combo box of source roots in step with the vector Listed: a row of the box and an index
 * into Listed mean the same entry, which lets the chosen text be turned back into a TDrive.
 * Refresh_List rebuilds both, when called and when the mount notifier reports a change, and Choose
 * adds a single entry to both. The constructor leaves the list empty, so an owner calls
 * Refresh_List before showing it. Source_Chosen reports what the user picked, List_Changed what
 * mounts did; calling Refresh_List or Choose from code emits neither.
 */
#include "U_CD_Source_Chooser.h"

#include "U_CD_Error_Handler.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Mount_Notifier.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Messages.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace zavrin {

namespace {

// The widest the closed list grows for a long path; the path shows whole in its tool tip.
constexpr int Max_Path_Chars = 60;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The folder a file dialog starts in: where the chosen source lies, else the home folder.
QString Start_Folder(const QString& source) {
    // A device path has no folder worth browsing, so it starts in the home folder like an empty
    // source.
    if (source.isEmpty() || source.startsWith("/dev/")) return QDir::homePath();
    QFileInfo info(source);
    return info.isDir() ? QDir(source).absolutePath() : info.absolutePath();
}

} // namespace

TSource_Chooser::TSource_Chooser(QWidget* parent) : QWidget(parent) {
    setObjectName("Source_Chooser");
    Path_E = new QComboBox(this);
    Path_E->setObjectName("Path_E");
    Path_E->setMinimumContentsLength(18);
    Path_E->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Path_E->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Image_B = new QPushButton(tr("&Image..."), this);
    Image_B->setObjectName("Image_B");
    Folder_B = new QPushButton(tr("&Folder..."), this);
    Folder_B->setObjectName("Folder_B");

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Path_E, 1);
    row->addWidget(Image_B);
    row->addWidget(Folder_B);

    // activated comes from the user's picks and not from setCurrentIndex, so a refresh or a call
    // to Choose does not look like a choice by the user.
    connect(Path_E, &QComboBox::activated, this, &TSource_Chooser::Source_Chosen);
    connect(Path_E, &QComboBox::currentTextChanged, Path_E, &QWidget::setToolTip);
    connect(&TMount_Notifier::Instance(), &TMount_Notifier::Mounts_Changed, this, [this] {
        Run_Command([this] {
            // Read before the refresh, which may move the choice to the first row. An unmounted
            // source that was not the chosen one leaves the list without a signal.
            const QString chosen = Source();
            const QStringList fresh = Refresh_List();
            if (!fresh.isEmpty() || Source() != chosen) emit List_Changed(fresh, Source() != chosen);
        });
    });
    connect(Image_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Choose_Image(); }); });
    connect(Folder_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Choose_Folder(); }); });
}

void TSource_Chooser::Fit_Paths() {
    // As wide as the longest path, up to a limit; the open list always shows every path whole.
    const QFontMetrics fm = Path_E->fontMetrics();
    // With an average character of 8 pixels, a line height of 16 and a longest path of 900, room
    // is 48: the closed box asks for 480 + 48 = 528 pixels and the open list for 948.
    int widest = 0;
    for (int i = 0; i < Path_E->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(Path_E->itemText(i)));
    const int room = 2 * fm.height() + 16; // the arrow and the frame
    Path_E->setMinimumWidth(std::min(widest, fm.averageCharWidth() * Max_Path_Chars) + room);
    Path_E->view()->setMinimumWidth(widest + room);
    Path_E->setToolTip(Path_E->currentText());
}

QStringList TSource_Chooser::Refresh_List() {
    // The choice and the old roots must be saved first, since clear() empties the text and Listed
    // is replaced. On the first call no root was listed before, so each one counts as fresh.
    const QString chosen = Source();
    QStringList before;
    for (const TDrive& d : Listed) before << Q(d.Root);
    Listed = Source_List(Read_Only_CD_Drives(), Read_Added_Sources());
    QStringList fresh;
    Path_E->clear();
    for (const TDrive& d : Listed) {
        Path_E->addItem(Q(d.Root));
        if (!before.contains(Q(d.Root))) fresh << Q(d.Root);
    }
    const int at = Path_E->findText(chosen);
    Path_E->setCurrentIndex(at >= 0 ? at : (Path_E->count() > 0 ? 0 : -1));
    Fit_Paths();
    return fresh;
}

void TSource_Chooser::Select_First() {
    Path_E->setCurrentIndex(Path_E->count() > 0 ? 0 : -1);
}

QString TSource_Chooser::Source() const {
    return Path_E->currentText();
}

// An empty box has the index -1, which gives no drive.
std::optional<TDrive> TSource_Chooser::Chosen_Drive() const {
    const int at = Path_E->currentIndex();
    if (at < 0 || at >= static_cast<int>(Listed.size())) return std::nullopt;
    return Listed[static_cast<size_t>(at)];
}

bool TSource_Chooser::Chosen_Is_Drive() const {
    std::optional<TDrive> d = Chosen_Drive();
    return d && Is_Removable_Drive(*d);
}

QStringList TSource_Chooser::Drive_Roots() const {
    QStringList out;
    for (const TDrive& d : Listed)
        if (Is_Removable_Drive(d)) out << Q(d.Root);
    return out;
}

bool TSource_Chooser::Choose(const QString& path) {
    std::optional<TDrive> drive = Resolve_Source(path.toStdString());
    if (!drive) {
        Show_Info(Source_Refusal(path.toStdString()));
        return false;
    }
    // Compared by the resolved root, not by the path as given, so two spellings of one source
    // select the same row instead of adding a second.
    auto same = [&](const TDrive& d) { return d.Root == drive->Root; };
    auto it = std::find_if(Listed.begin(), Listed.end(), same);
    if (it == Listed.end()) {
        Listed.push_back(*drive);
        Path_E->addItem(Q(drive->Root));
        // push_back may move the vector's storage, so the iterator is taken anew before the row is
        // computed from it.
        it = Listed.end() - 1;
    }
    // Drives come back by themselves; a folder or an image is offered again next time.
    if (!Is_Removable_Drive(*drive) && Settings_Open())
        Write_Added_Sources(Remember_Source(Read_Added_Sources(), drive->Root));
    Path_E->setCurrentIndex(static_cast<int>(it - Listed.begin()));
    Fit_Paths();
    return true;
}

void TSource_Chooser::Choose_Image() {
    const QString filter = Q(Cap_Text(cap_Image_Files)) +
                           " (*.iso *.ISO *.img *.IMG *.bin *.BIN *.udf *.UDF);;" +
                           Q(Cap_Text(cap_All_Files)) + " (*)";
    QString file = Ask_Open_File_Name(this, Q(Cap_Text(cap_Browse_Image)), Start_Folder(Source()), filter);
    if (!file.isEmpty() && Choose(file)) emit Source_Chosen();
}

void TSource_Chooser::Choose_Folder() {
    QString folder = Ask_Folder(this, Q(Cap_Text(cap_Browse_Source_Folder)), Start_Folder(Source()));
    if (!folder.isEmpty() && Choose(folder)) emit Source_Chosen();
}

QString Source_From_Drop(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    // The first usable URL wins: a text file dropped together with a folder is passed over and the
    // folder is returned.
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QFileInfo info(url.toLocalFile());
        // A file is taken when its content makes it a disc image, whatever its name.
        const bool image = info.isFile() && Resolve_Source(info.absoluteFilePath().toStdString());
        if (info.isDir() || image) return info.absoluteFilePath();
    }
    return {};
}

} // namespace zavrin
