/*
 * Builds the report dialog, turns the ticked columns into plain text and saves that text to a
 * file. Creating a report replaces the text in the box; saving writes what the box holds without
 * reading the catalogue again, so ticks changed since then have no effect on the file. A failed
 * save is told by an exception, and both button handlers run through Run_Command.
 */
#include "U_CD_Reports.h"

#include "app/U_CD_DateTime.h"
#include "app/U_CD_Messages.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "report/U_CD_Report_Data.h"
#include "store/U_CD_Dm_Disk_List.h"

#include "U_CD_Error_Handler.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Language.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <stdexcept>

namespace zavrin {

namespace {
constexpr int Help_Context_Reports = 60;
}

TReports::TReports(QWidget* parent) : QDialog(parent) {
    setObjectName("Reports");
    setWindowTitle(tr("Reports"));
    setProperty("help_context", Help_Context_Reports);
    setSizeGripEnabled(true);

    Param_GroupBox = new QGroupBox(tr("Report parameters"), this);
    Param_GroupBox->setObjectName("Param_GroupBox");
    auto make_check = [this](const char* name, const QString& caption, bool checked) {
        auto* box = new QCheckBox(caption, Param_GroupBox);
        box->setObjectName(name);
        box->setChecked(checked);
        return box;
    };
    Group_CB = make_check("Group_CB", tr("&Group"), true);
    Disk_CB = make_check("Disk_CB", tr("&Disk name"), true);
    VolumeLabel_CB = make_check("VolumeLabel_CB", tr("&Volume label"), false);
    Disk_Size_CB = make_check("Disk_Size_CB", tr("Disk si&ze"), false);
    Archive_Files_CB = make_check("Archive_Files_CB", tr("Files in &archives"), false);
    Do_B = new QPushButton(tr("Create &report"), Param_GroupBox);
    Do_B->setObjectName("Do_B");
    // Two rows of columns, so long captions from a language file keep the window narrow.
    auto* params = new QGridLayout(Param_GroupBox);
    params->addWidget(Group_CB, 0, 0);
    params->addWidget(Disk_CB, 0, 1);
    params->addWidget(VolumeLabel_CB, 1, 0);
    params->addWidget(Disk_Size_CB, 1, 1);
    // Column 2 holds no widget and takes the spare width, which keeps the boxes at the left and
    // the button at the right edge.
    params->setColumnStretch(2, 1);
    params->addWidget(Do_B, 0, 3, 2, 1, Qt::AlignVCenter);
    // A row of its own below the others, read after the button beside them.
    params->addWidget(Archive_Files_CB, 2, 0, 1, 2);
    // Tab order follows creation order by default, and this box was created before the button, so
    // its place after the button is set by hand.
    setTabOrder(Do_B, Archive_Files_CB);

    // Fixed pitch and no wrapping, so that the padded columns line up.
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    Close_B = new QPushButton(tr("&Close"), this);
    Close_B->setObjectName("Close_B");
    Save_B = new QPushButton(tr("&Save"), this);
    Save_B->setObjectName("Save_B");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Close_B);
    bottom->addWidget(Save_B);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Param_GroupBox);
    layout->addWidget(Memo, 1);
    layout->addLayout(bottom);
    // The larger value wins in each direction: a layout needing 450 by 250 gives a minimum of 450
    // by 300.
    setMinimumSize(layout->totalMinimumSize().expandedTo(QSize(400, 300)));
    resize(600, 420);

    connect(Do_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Do_BClick(); }); });
    connect(Save_B, &QPushButton::clicked, this, [this] { Run_Command([this] { Save_BClick(); }); });
    // Accepting only hides the dialog, so the report and the ticks are still there when it is
    // shown again.
    connect(Close_B, &QPushButton::clicked, this, &QDialog::accept);
}

void TReports::Do_BClick() {
    // The values are matched to the columns by position, so their order must follow the fields of
    // TReport_Columns.
    const TReport_Columns columns{Group_CB->isChecked(), Disk_CB->isChecked(), VolumeLabel_CB->isChecked(),
                                  Disk_Size_CB->isChecked(), Archive_Files_CB->isChecked()};
    // The rows are collected anew on each click, and the report is given today's date.
    const std::vector<std::string> lines =
        Write_Report_Lines(Collect_Report_Rows(DM(), columns), Short_Date_Str(Date()));
    QStringList text;
    for (const std::string& line : lines) text << QString::fromStdString(line);
    Memo->setPlainText(text.join('\n'));
}

bool TReports::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // Never smaller than 400 by 300, nor than its captions need: the layout's own minimum, which
    // an explicit minimum size would otherwise replace, is taken again whenever it changes.
    if (event->type() == QEvent::LayoutRequest && layout())
        setMinimumSize(layout()->totalMinimumSize().expandedTo(QSize(400, 300)));
    return handled;
}

void TReports::Save_BClick() {
    const QString start = QDir(QDir::homePath()).filePath("cdreport.txt");
    QString file = Ask_Save_File_Name(
        this, Without_Mnemonic(Save_B->text()), start,
        QString::fromStdString(Cap_Text(cap_Text_Files) + " (*.txt);;" + Cap_Text(cap_All_Files) + " (*)"),
        "txt");
    // An empty name means that no file was chosen; nothing is written then.
    if (file.isEmpty()) return;
    std::vector<std::string> lines;
    for (const QString& line : Memo->toPlainText().split('\n')) lines.push_back(line.toStdString());
    // Splitting an empty text still yields one empty string. Without this an empty box would be
    // passed on as one blank line instead of none.
    if (Memo->toPlainText().isEmpty()) lines.clear();
    // The whole file or nothing: an old report of that name stays until the new one is complete.
    QSaveFile out(file);
    const std::string bytes = Report_File_Text(lines);
    // The steps run in order and stop at the first failure; a short write counts as one. The
    // chosen file is replaced only by commit, and if the exception leaves before that, QSaveFile
    // drops its temporary file.
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !out.commit())
        throw std::runtime_error("Unable to write to " + file.toStdString() + ": " +
                                 out.errorString().toStdString());
}

// The pointer turns null when the window is deleted, for instance along with its parent, and the
// next call then builds a new one. While the window exists, the parent passed in is ignored.
TReports& Reports_Window(QWidget* parent) {
    static QPointer<TReports> window;
    if (!window) {
        window = new TReports(parent);
        Apply_Form_Language(window);
    }
    return *window;
}

} // namespace zavrin
