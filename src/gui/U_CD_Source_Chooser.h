#pragma once
// The choice of a source, as the add-disk dialog, the update of a disk and the copy dialog all
// offer it: the list of drives, mounted volumes and sources added before, with "Image..." (an .iso
// file) and "Folder..." (any folder, catalogued as a disk of its own) beside it. The list follows
// mounts and unmounts while it is shown.

#include "U_CD_Sources.h"

#include <QStringList>
#include <QWidget>
#include <optional>

class QComboBox;
class QMimeData;
class QPushButton;

namespace zavrin {

class TSource_Chooser : public QWidget {
    Q_OBJECT
public:
    explicit TSource_Chooser(QWidget* parent = nullptr);

    // Fills the list anew from the drives and the added sources, keeping the chosen source when it
    // is still listed (else the first item). Returns the roots that were not listed before.
    QStringList Refresh_List();
    // Selects the first item, as every new run of a dialog starts.
    void Select_First();

    // The chosen root; empty when the list is empty.
    QString Source() const;
    std::optional<TDrive> Chosen_Drive() const;
    // A drive whose medium can come and go (the wait-for-disk dialog makes sense for it).
    bool Chosen_Is_Drive() const;
    // The roots of the drives in the list, in order (the wait-for-disk dialog's list).
    QStringList Drive_Roots() const;

    // Selects the source named by path (a listed root, a mount point, a folder, a device or an
    // .iso file), adding it to the list and to the added sources when it is not a listed drive.
    // False, and the choice unchanged, when path names no source.
    bool Choose(const QString& path);

    QComboBox* Path_E;
    QPushButton* Image_B;
    QPushButton* Folder_B;

signals:
    // The user chose another source: from the list, with "Image..." or with "Folder...".
    void Source_Chosen();
    // A mount or an unmount changed the list: fresh holds the roots that came, chosen_gone tells
    // that the chosen source went away (the first item is chosen then).
    void List_Changed(const QStringList& fresh, bool chosen_gone);

private:
    void Fit_Paths();
    void Choose_Image();
    void Choose_Folder();
    std::vector<TDrive> Listed;
};

// The source that dropped data names: the first local folder or .iso file among its URLs; empty
// when there is none.
QString Source_From_Drop(const QMimeData* data);

} // namespace zavrin
