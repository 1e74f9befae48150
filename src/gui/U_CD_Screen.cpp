#include "U_CD_Screen.h"

#include "app/U_CD_Const.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zavrin {

namespace {
// Icon-name index of each tool image.
constexpr int Tool_Icon_Index[Tool_Image_Count] = {3, 4, 1, 10, 11, 2, 18, 9, 7, 14, 19};

void Add_File(QIcon& icon, const QString& file, int size) {
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    const QPixmap pixmap(file);
    if (!pixmap.isNull()) icon.addPixmap(pixmap.width() == size ? pixmap : pixmap.scaled(size, size));
}
} // namespace

QString Icon_Path(int icon_index, int variant) {
    if (icon_index < 0 || icon_index >= Icon_Count) return {};
    return QString::fromStdString(Icon_File_Name(icon_index, variant));
}

QVector<QIcon> Load_Tool_Images() {
    QVector<QIcon> images;
    for (int i = 0; i < Tool_Image_Count; ++i) {
        QIcon icon;
        Add_File(icon, Icon_Path(Tool_Icon_Index[i], 2), 24);
        Add_File(icon, Icon_Path(Tool_Icon_Index[i], 3), 16);
        images.push_back(icon);
    }
    return images;
}

QIcon Load_Icon(int icon_index, int variant) {
    QIcon icon;
    const int size = variant == 1 ? 32 : variant == 2 ? 24 : 16;
    Add_File(icon, Icon_Path(icon_index, variant), size);
    return icon;
}

namespace {
QVector<QIcon> Load_List(std::initializer_list<int> icon_indexes, int variant) {
    QVector<QIcon> list;
    for (int index : icon_indexes) list.push_back(Load_Icon(index, variant));
    return list;
}
} // namespace

QVector<QIcon> Load_Info_Images() {
    return Load_List({5, 0, 12}, 1);
}

QVector<QIcon> Load_File_List_Images(int px) {
    return Load_List({13, 0, 21, 22, 23}, px >= 32 ? 1 : 3);
}

QVector<QIcon> Load_Kind_Images() {
    return Load_List({6, 0, 13, 5, 0, 12}, 3);
}

void Setup_Icon_Theme() {
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
    QStringList paths = QIcon::themeSearchPaths();
    QStringList extra{QDir::homePath() + "/.local/share/icons"};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        extra << data + "/icons";
    extra << "/usr/local/share/icons"
          << "/usr/share/icons";
    for (const QString& p : extra)
        if (!paths.contains(p) && QFileInfo(p).isDir()) paths << p;
    QIcon::setThemeSearchPaths(paths);
    for (const QString& p : paths) {
        if (QFileInfo::exists(p + "/breeze/index.theme")) {
            QIcon::setThemeName("breeze");
            return;
        }
    }
}

void Busy_Cursor_On() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
void Busy_Cursor_Off() {
    QApplication::restoreOverrideCursor();
}

} // namespace zavrin
