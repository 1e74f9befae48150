/*
 * Gives each file extension a lasting image index and type name, asking the lookup only at the
 * first meeting. Three lists grow together: m_extensions and m_type_names share a position, and
 * m_images runs five places ahead of them because of the fixed images. Callers keep the index from
 * File_Icon_Index and fetch the picture through Image.
 */
#include "U_CD_FileIcons.h"

#include "app/U_CD_Messages.h"

#include <QMimeDatabase>

namespace zavrin {

// Five null icons hold the fixed places from the start, so file types can be added before
// Set_Fixed_Images runs.
TFile_Icons::TFile_Icons() : m_lookup(System_File_Type), m_images(File_Image_First_Type) {}

void TFile_Icons::Set_Fixed_Images(const QVector<QIcon>& images) {
    for (int i = 0; i < File_Image_First_Type && i < images.size(); ++i) m_images[i] = images[i];
}

int TFile_Icons::File_Icon_Index(std::string_view extension, QString* type_name) {
    // Lower case makes ".TXT" and ".txt" one entry; if it is the first one met, k is 0 and the
    // index returned is 5. An empty extension gets an entry of its own.
    const QString ext =
        QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())).toLower();
    qsizetype k = m_extensions.indexOf(ext);
    if (k < 0) {
        k = m_extensions.size();
        m_extensions << ext;
        TFile_Type_Info info = m_lookup(ext);
        if (!info.Known) {
            // Every unknown type shows the first unknown type's icon.
            if (m_have_default)
                info.Icon = m_default_icon;
            else
                m_default_icon = info.Icon, m_have_default = true;
            // Unknown types share an icon but not a name, which is built from each extension.
            info.Type_Name = Untyped_File_Name(ext);
        }
        m_images << info.Icon;
        m_type_names << info.Type_Name;
    }
    if (type_name) *type_name = m_type_names[k];
    return static_cast<int>(k) + File_Image_First_Type;
}

QIcon TFile_Icons::Image(int index) const {
    return index >= 0 && index < m_images.size() ? m_images[index] : QIcon();
}

QIcon TFile_Icons::Archive_Image() {
    if (m_archive_icon.isNull()) {
        for (const char* name : {"package-x-generic", "application-x-archive", "application-zip"}) {
            m_archive_icon = QIcon::fromTheme(QString::fromLatin1(name));
            if (!m_archive_icon.isNull()) break;
        }
    }
    return m_archive_icon.isNull() ? m_images[File_Image_Folder] : m_archive_icon;
}

void TFile_Icons::Clear() {
    // Cuts back to the fixed images, so indexes handed out earlier for file types no longer hold.
    m_images.resize(File_Image_First_Type);
    m_extensions.clear();
    m_type_names.clear();
    m_default_icon = QIcon();
    m_have_default = false;
}

QString Untyped_File_Name(const QString& extension) {
    const QString bare = extension.startsWith('.') ? extension.mid(1) : extension;
    return QString::fromStdString(
        Format_Text(Cap_Text(cap_File_Without_Type), {bare.toUpper().toStdString()}));
}

TFile_Type_Info System_File_Type(const QString& extension) {
    static const QMimeDatabase db;
    TFile_Type_Info info;
    // Only the name counts: the file need not exist, and no file is made.
    const QMimeType type = db.mimeTypeForFile(QStringLiteral("x") + extension, QMimeDatabase::MatchExtension);
    // The default type is plain bytes, which the database returns when no pattern matches the
    // name.
    info.Known = type.isValid() && !type.isDefault() && !extension.isEmpty();
    const QMimeType shown =
        info.Known ? type : db.mimeTypeForName(QStringLiteral("application/octet-stream"));
    // The type's own icon is tried first, then its generic one, then "unknown".
    info.Icon = QIcon::fromTheme(shown.iconName(), QIcon::fromTheme(shown.genericIconName()));
    if (info.Icon.isNull()) info.Icon = QIcon::fromTheme(QStringLiteral("unknown"));
    info.Type_Name = shown.comment().left(80);
    return info;
}

TFile_Icons& File_Icons() {
    static TFile_Icons icons;
    return icons;
}

} // namespace zavrin
