/*
 * Holds the user in a modal dialog until the drive selected in the box has a readable medium, or
 * the dialog is closed. The drive is checked first, so the dialog opens only when there is
 * something to wait for. While it is shown, a timer and the mount notifier run the same check. The
 * box must be filled before waiting, because the index passed in counts in its list.
 */
#include "U_CD_Insert_Disk_Dialog.h"
#include "U_CD_Language.h"

#include "U_CD_Hardware.h"
#include "U_CD_Mount_Notifier.h"
#include "U_CD_Screen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace zavrin {

namespace {
constexpr int Icon_Add_Disc = 3;
}

TInsert_Disk_Dialog::TInsert_Disk_Dialog(QWidget* parent) : QDialog(parent) {
    setObjectName("Insert_Disk_Dialog");
    setWindowTitle(tr("Waiting for the disk"));
    setModal(true);
    Add_Disk_Image = new QLabel(this);
    Add_Disk_Image->setObjectName("Add_Disk_Image");
    Add_Disk_Image->setFixedSize(36, 36);
    Add_Disk_Image->setAlignment(Qt::AlignCenter);
    QIcon icon = Load_Icon(Icon_Add_Disc, 1);
    Add_Disk_Image->setPixmap(icon.isNull() ? QIcon::fromTheme("media-optical").pixmap(32) : icon.pixmap(32));
    Path_E = new QComboBox(this);
    Path_E->setObjectName("Path_E");
    Path_E->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Quest_L = new QLabel(tr("Please insert a disk into the CD-ROM drive!"), this);
    Quest_L->setObjectName("Quest_L");
    Cancel_B = new QPushButton(tr("&Cancel"), this);
    Cancel_B->setObjectName("Cancel_B");
    connect(Cancel_B, &QPushButton::clicked, this, &QDialog::reject);
    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] {
        if (Selected_Ready()) accept();
    });
    // A medium that the desktop mounts is seen at once, not at the next tick.
    connect(&TMount_Notifier::Instance(), &TMount_Notifier::Mounts_Changed, this, [this] {
        // The dialog object outlives each wait and stays connected, so mounts that happen while it
        // is hidden are ignored.
        if (isVisible() && Selected_Ready()) accept();
    });

    auto* grid = new QGridLayout(this);
    grid->addWidget(Add_Disk_Image, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(Path_E, 0, 1);
    grid->addWidget(Quest_L, 1, 1);
    grid->addWidget(Cancel_B, 2, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // Sized by its content, so a longer question from a language file grows it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void TInsert_Disk_Dialog::Set_Drives(const QStringList& roots) {
    Path_E->clear();
    Path_E->addItems(roots);
}

bool TInsert_Disk_Dialog::Selected_Ready() const {
    // An empty box has index -1; no drive is asked then.
    return Path_E->currentIndex() >= 0 && Disk_Is_Ready(Path_E->currentText().toStdString());
}

bool TInsert_Disk_Dialog::Wait_For_Disk(int index) {
    Path_E->setCurrentIndex(index);
    if (Selected_Ready()) return true;
    exec();
    // The drive is asked again rather than trusting the result of exec(), so a medium that became
    // readable just before Cancel still counts.
    return Selected_Ready();
}

void TInsert_Disk_Dialog::showEvent(QShowEvent* event) {
    Timer->start();
    QDialog::showEvent(event);
}

void TInsert_Disk_Dialog::hideEvent(QHideEvent* event) {
    Timer->stop();
    QDialog::hideEvent(event);
}

TInsert_Disk_Dialog& Insert_Disk_Dialog(QWidget* parent) {
    // Becomes null when a parent deletes the dialog, and the next call makes a new one. The parent
    // argument matters only on the call that creates it.
    static QPointer<TInsert_Disk_Dialog> instance;
    if (!instance) {
        instance = new TInsert_Disk_Dialog(parent);
        Apply_Form_Language(instance); // a window made after start-up still speaks the language
    }
    return *instance;
}

} // namespace zavrin
