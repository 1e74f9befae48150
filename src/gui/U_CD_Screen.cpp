#include "U_CD_Screen.h"

#include "app/U_CD_Const.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPalette>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>

namespace zavrin {

namespace {
// Icon-name index of each tool image.
constexpr int Tool_Icon_Index[Tool_Image_Count] = {3, 4, 1, 10, 11, 2, 18, 9, 7, 14, 19};

// The drawing's monochrome parts (Breeze marks them with its colour-scheme classes) in the
// palette's colours, so that they stay readable on a dark palette as on a light one. Selected, they
// take the highlighted text's colour: a part drawn in the highlight colour would vanish on the
// selection bar.
QByteArray In_Palette_Colours(QByteArray svg, bool selected) {
    const QPalette palette = QGuiApplication::palette();
    const QColor on_bar = palette.color(QPalette::HighlightedText);
    const std::pair<const char*, QColor> roles[] = {
        {"Text", selected ? on_bar : palette.color(QPalette::WindowText)},
        {"Highlight", selected ? on_bar : palette.color(QPalette::Highlight)},
    };
    QString text = QString::fromUtf8(svg);
    for (const auto& [role, colour] : roles) {
        const QRegularExpression rule(
            QStringLiteral("(\\.ColorScheme-%1\\s*\\{\\s*color\\s*:\\s*)#[0-9a-fA-F]+")
                .arg(QLatin1String(role)));
        text.replace(rule, QStringLiteral("\\1") + colour.name());
    }
    return text.toUtf8();
}

// The picture file's drawing (same name, ".svg"), drawn at size and at twice the size for a device
// pixel ratio of 2. False when there is none, or it cannot be drawn.
bool Add_Drawing(QIcon& icon, const QString& file, int size) {
    QFile drawing(QFileInfo(file).path() + '/' + QFileInfo(file).completeBaseName() + ".svg");
    if (!drawing.open(QIODevice::ReadOnly)) return false;
    const QByteArray source = drawing.readAll();
    QList<std::pair<QIcon::Mode, QImage>> images;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected}) {
        const QByteArray svg = In_Palette_Colours(source, mode == QIcon::Selected);
        for (int px : {size, 2 * size}) {
            QBuffer buffer;
            buffer.setData(svg);
            QImageReader reader(&buffer, "svg");
            reader.setScaledSize(QSize(px, px));
            images.append({mode, reader.read()});
            if (images.back().second.isNull()) return false;
        }
    }
    for (const auto& [mode, image] : images) icon.addPixmap(QPixmap::fromImage(image), mode);
    return true;
}

// A picture of the Ico folder: its drawing when there is one (and the SVG reader is installed), else
// the bitmap file scaled to size.
void Add_File(QIcon& icon, const QString& file, int size) {
    if (file.isEmpty()) return;
    if (Add_Drawing(icon, file, size)) return;
    if (!QFileInfo::exists(file)) return;
    const QPixmap pixmap(file);
    if (!pixmap.isNull()) icon.addPixmap(pixmap.width() == size ? pixmap : pixmap.scaled(size, size));
}
} // namespace

QString Icon_Path(int icon_index, int variant) {
    if (icon_index < 0 || icon_index >= Icon_Count) return {};
    return QString::fromStdString(Icon_File_Name(icon_index, variant));
}

QPixmap Load_Picture(const QString& file, int size) {
    QIcon icon;
    Add_File(icon, file, size);
    return icon.pixmap(size);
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
    // Breeze's own dark variant on a dark palette, so the theme's action pictures stay readable.
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    for (const QString& theme : dark ? QStringList{"breeze-dark", "breeze"} : QStringList{"breeze"}) {
        for (const QString& p : paths) {
            if (QFileInfo::exists(p + "/" + theme + "/index.theme")) {
                QIcon::setThemeName(theme);
                return;
            }
        }
    }
}

namespace {
struct TStart_Look {
    QString Style;
    QPalette Palette;
    bool Dark = false;
};
TStart_Look& Start_Look() {
    static TStart_Look look;
    return look;
}
} // namespace

bool Dark_Palette_In_Use() {
    return Start_Look().Dark;
}

void Use_Start_Palette() {
    TStart_Look& look = Start_Look();
    if (!look.Dark) return;
    look.Dark = false;
    QApplication::setStyle(look.Style);
    QApplication::setPalette(look.Palette);
}

void Use_Dark_Fusion_Palette() {
    TStart_Look& look = Start_Look();
    if (!look.Dark) {
        // What to go back to: the desktop's own style and colours.
        look.Style = QApplication::style()->name();
        look.Palette = QApplication::palette();
        look.Dark = true;
    }
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette dark;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230), disabled(127, 127, 127);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, disabled);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Light, QColor(80, 80, 80));
    dark.setColor(QPalette::Midlight, QColor(66, 66, 66));
    dark.setColor(QPalette::Mid, QColor(44, 44, 44));
    dark.setColor(QPalette::Dark, QColor(25, 25, 25));
    dark.setColor(QPalette::Shadow, QColor(20, 20, 20));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(90, 170, 250));
    dark.setColor(QPalette::LinkVisited, QColor(170, 140, 250));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, disabled);
    dark.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    QApplication::setPalette(dark);
}

void Busy_Cursor_On() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
void Busy_Cursor_Off() {
    QApplication::restoreOverrideCursor();
}

} // namespace zavrin
