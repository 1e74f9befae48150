/*
 * Lets the user choose the interface language and leaves the choice as a path in Chosen_File,
 * where an empty path stands for English. The constructor fills the list with the built-in English
 * and the files that pass Check_Lng_File, each row keeping its path under Qt::UserRole, and
 * preselects the language in use. OK copies the path of the current row, while the other button
 * takes one from a file dialog. A cancelled dialog leaves the same empty text as English, so
 * callers must look at the result of exec() before they read Chosen().
 */
#include "U_CD_Select_Language.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Messages.h"

#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Language.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zavrin {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString Language_Folder() {
    return Q(Join_Path(Data_Path, Lng_Folder_Name));
}

} // namespace

// The language folder comes first, then the program's folder, each sorted by file name and not by
// language. A folder that does not exist gives no entries, and a language present in both places
// is listed twice with different paths.
QList<QPair<QString, QString>> Shipped_Languages() {
    QList<QPair<QString, QString>> found;
    for (const QString& folder : {Language_Folder(), Q(Data_Path)}) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({"*.lng"}, QDir::Files, QDir::Name)) {
            const QString path = dir.filePath(name);
            if (const std::optional<TInterface_File_Rec> rec = Check_Lng_File(path.toStdString()))
                found.append({Q(rec->Language), path});
        }
    }
    return found;
}

TSelect_Language::TSelect_Language(QWidget* parent, const QString& caption, const QString& current)
    : QDialog(parent) {
    setObjectName("Select_Language");
    setWindowTitle(caption);
    Language_List = new QListWidget(this);
    Language_List->setObjectName("Language_List");
    auto* english = new QListWidgetItem(Q(Cap_Text(cap_English_Built_In)), Language_List);
    english->setData(Qt::UserRole, QString());
    Language_List->setCurrentItem(english);
    // canonicalFilePath() resolves links, so one file reached by two paths still matches below. It
    // is empty for a file that does not exist, hence the test for an empty current_path in the
    // loop; English then stays selected.
    const QString current_path = current.isEmpty()
                                     ? QString()
                                     : QFileInfo(Q(Lng_File_Path(current.toStdString()))).canonicalFilePath();
    for (const auto& [language, path] : Shipped_Languages()) {
        auto* item = new QListWidgetItem(language, Language_List);
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
        if (!current_path.isEmpty() && QFileInfo(path).canonicalFilePath() == current_path)
            Language_List->setCurrentItem(item);
    }
    Other_B = new QPushButton(Q(Cap_Text(cap_Other_Lng_File)), this);
    Other_B->setObjectName("Other_B");
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName("Buttons");
    Buttons->addButton(Other_B, QDialogButtonBox::ActionRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Language_List, 1);
    layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] {
        if (QListWidgetItem* item = Language_List->currentItem()) {
            Chosen_File = item->data(Qt::UserRole).toString();
            accept();
        }
    });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Activating a row emits the box's own accepted signal, so it runs the same handler as OK.
    connect(Language_List, &QListWidget::itemActivated, Buttons, &QDialogButtonBox::accepted);
    connect(Other_B, &QPushButton::clicked, this, &TSelect_Language::Choose_Other);
}

void TSelect_Language::Choose_Other() {
    // The shipped files are the likely choice; the program's folder when they are not there.
    QString folder = Language_Folder();
    if (!QFileInfo(folder).isDir()) folder = Q(Data_Path);
    const QString file =
        Ask_Open_File_Name(this, Without_Mnemonic(windowTitle()), folder, QStringLiteral("lng (*.lng)"));
    if (file.isEmpty()) return;
    Chosen_File = file;
    accept();
}

} // namespace zavrin
