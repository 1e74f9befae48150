#pragma once
// The file-type icon cache: each extension met is asked of the MIME database and the icon theme
// once per run and keeps its place. The extension at position k has its icon at image index k + 5
// (0 to 4 are the folder, the disk and the three sort marks) and its type name at position k.

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <string_view>

namespace zavrin {

inline constexpr int File_Image_Folder = 0;
inline constexpr int File_Image_Disk = 1;
inline constexpr int File_Image_Sort_None = 2;
inline constexpr int File_Image_Sort_Ascend = 3;
inline constexpr int File_Image_Sort_Descend = 4;
inline constexpr int File_Image_First_Type = 5;

// What the system knows of one extension (with its dot, lower case).
struct TFile_Type_Info {
    bool Known = false;
    QIcon Icon;
    QString Type_Name;
};

class TFile_Icons {
public:
    using TLookup = std::function<TFile_Type_Info(const QString& extension)>;

    TFile_Icons();
    // The five fixed images; their pictures may come later than the first file types.
    void Set_Fixed_Images(const QVector<QIcon>& images);
    // Replaces the system lookup (tests count how often it is asked).
    void Set_Lookup(TLookup lookup) { m_lookup = std::move(lookup); }

    // The image index for an extension as cut from a name (with its dot, maybe empty).
    int File_Icon_Index(std::string_view extension, QString* type_name = nullptr);
    QIcon Image(int index) const;
    // An archive listed as the folder of its members: the theme's archive picture, else the folder's.
    QIcon Archive_Image();
    const QStringList& Extensions() const { return m_extensions; }
    const QStringList& Type_Names() const { return m_type_names; }
    void Clear();

private:
    TLookup m_lookup;
    QVector<QIcon> m_images; // fixed images, then one per extension
    QStringList m_extensions;
    QStringList m_type_names;
    QIcon m_default_icon;
    QIcon m_archive_icon;
    bool m_have_default = false;
};

// The type name of an extension no program handles: File "XYZ".
QString Untyped_File_Name(const QString& extension);
// The MIME database and the icon theme; "known" means more than plain bytes.
TFile_Type_Info System_File_Type(const QString& extension);

// The one cache of the program.
TFile_Icons& File_Icons();

} // namespace zavrin
