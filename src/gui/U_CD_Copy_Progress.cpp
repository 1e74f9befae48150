/*
 * Runs a copy as background work behind a modal progress window and turns its result into a
 * closing report. The work and the window meet in two places: the figures in Info, written and
 * read under Info_Lock and drawn by a timer, and the questions about existing targets and
 * failures, which the working thread hands to the window's thread and waits for. Run_Copy resets
 * the shared state before each run, because one window serves many copies. With the dialog hooks
 * enabled, queued answers stand in for the message boxes.
 */
#include "U_CD_Copy_Progress.h"

#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Worker.h"
#include "app/U_CD_DateTime.h"
#include "app/U_CD_Messages.h"
#include "reading/U_CD_Scan.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <deque>
#include <exception>

namespace zavrin {

namespace {

constexpr int Refresh_Ms = 100;
constexpr int Gauge_Steps = 1000;
constexpr int Failures_Listed = 10;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Answers queued ahead for the two questions, taken from the front in the order they were added,
// and the text of each question asked while the hooks are on.
struct THooks {
    std::deque<TOverwrite_Answer> Overwrites;
    std::deque<TFailure_Answer> Failures;
    QStringList Asked;
};

THooks& Hooks() {
    static THooks hooks;
    return hooks;
}

QString Size_Text(uint64_t bytes) {
    return Q(Size_Auto_Str(double(bytes)));
}

QString Cap(TCap_Id id) {
    return Q(Cap_Text(id));
}

// A message table text with its placeholders filled; every value goes in as text.
QString Cap(TCap_Id id, const QStringList& values) {
    // The list must hold one, two or four values: any size other than one or two goes to the
    // default branch, which reads four.
    std::string out;
    const std::string format = Cap_Text(id);
    switch (values.size()) {
    case 1:
        out = Format_Text(format, {values[0].toStdString()});
        break;
    case 2:
        out = Format_Text(format, {values[0].toStdString(), values[1].toStdString()});
        break;
    default:
        out = Format_Text(format, {values[0].toStdString(), values[1].toStdString(), values[2].toStdString(),
                                   values[3].toStdString()});
    }
    return Q(out);
}

QString Count_Text(uint64_t n) {
    return QLocale().toString(qulonglong(n));
}

// Dates as the file list shows them, so the two copies of a file compare at a glance.
QString List_Date(int64_t seconds_utc) {
    return Q(Date_Time_Str(Unix_To_Local_DateTime(seconds_utc)));
}

} // namespace

TCopy_Progress::TCopy_Progress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("Copy_Progress");
    setWindowTitle(Cap(cap_Copy_Progress_Caption));
    setModal(true);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName("Gauge");
    Gauge->setRange(0, Gauge_Steps);
    Gauge->setMinimumWidth(360);
    Files_L = new QLabel(this);
    Files_L->setObjectName("Files_L");
    Name_L = new QLabel(this);
    Name_L->setObjectName("Name_L");
    Name_L->setTextFormat(Qt::PlainText);
    Name_L->setMinimumWidth(360);
    Cancel_B = new QPushButton(Cap(cap_Button_Cancel), this);
    Cancel_B->setObjectName("Cancel_B");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Name_L);
    layout->addWidget(Gauge);
    layout->addWidget(Files_L);
    layout->addWidget(Cancel_B, 0, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The button only raises the flag; the window stays until the work has returned and Run_Copy
    // hides it.
    connect(Cancel_B, &QPushButton::clicked, this, [this] { Cancel_Flag = true; });
    Refresh_Timer = new QTimer(this);
    Refresh_Timer->setInterval(Refresh_Ms);
    connect(Refresh_Timer, &QTimer::timeout, this, [this] { Update_View(); });
}

// Called from the copying thread, so it touches no widget: it only stores the figures for the next
// timer tick. The path is assigned only when it differs, which spares a string copy on repeated
// reports for the same file.
void TCopy_Progress::Progress(const TCopy_Progress_Info& info) {
    std::lock_guard<std::mutex> lock(Info_Lock);
    Info.Bytes_Done = info.Bytes_Done;
    Info.Bytes_Total = info.Bytes_Total;
    Info.Files_Done = info.Files_Done;
    Info.Files_Total = info.Files_Total;
    if (Info.Current != info.Current) Info.Current = info.Current;
}

void TCopy_Progress::Update_View() {
    TCopy_Progress_Info info;
    {
        // The figures are copied out and the lock released before any widget is touched, so
        // drawing never holds up the copying thread.
        std::lock_guard<std::mutex> lock(Info_Lock);
        info = Info;
    }
    // The catalogue's figures may fall short of the medium's: the gauge never runs past its end.
    const uint64_t total = std::max(info.Bytes_Total, info.Bytes_Done);
    // Scaled to the gauge's 1000 steps: 3 MB done of 4 MB gives 750. With 120 bytes done of an
    // expected 100, total has become 120 and the gauge stands at 1000. A zero total shows an empty
    // gauge instead of dividing by zero.
    Gauge->setValue(total == 0 ? 0 : int(double(info.Bytes_Done) / double(total) * Gauge_Steps));
    Files_L->setText(Cap(cap_Copy_Progress, {Count_Text(info.Files_Done),
                                             Count_Text(std::max(info.Files_Total, info.Files_Done)),
                                             Size_Text(info.Bytes_Done), Size_Text(total)}));
    // Shortened in the middle to the label's width, so a long path keeps its start and its file
    // name and does not stretch the window, whose size follows its contents.
    Name_L->setText(Name_L->fontMetrics().elidedText(Q(info.Current), Qt::ElideMiddle, Name_L->width()));
}

void TCopy_Progress::reject() {
    // Escape and the close button cancel the copy; the window closes when the worker ends.
    if (Copy_Running) {
        // Closing here would leave the work running without its window, so the request becomes a
        // cancel and the base class is not called.
        Cancel_Flag = true;
        return;
    }
    QDialog::reject();
}

// Must be called from a thread other than the window's: the blocking queued call waits for that
// thread's event loop and would deadlock on its own. The caller is held until the lambda is done,
// so capturing locals by reference is sound.
TOverwrite_Answer TCopy_Progress::Ask_Overwrite(const std::string& target, const TSource_Entry& source) {
    TOverwrite_Answer answer = TOverwrite_Answer::Cancel;
    QMetaObject::invokeMethod(
        this, [&] { answer = Overwrite_Question(Q(target), source); }, Qt::BlockingQueuedConnection);
    return answer;
}

// Blocks the calling thread in the same way as Ask_Overwrite; the answer starts as Cancel, which
// stands if the call is not delivered.
TFailure_Answer TCopy_Progress::Ask_Failure(const std::string& path, const std::string& reason) {
    TFailure_Answer answer = TFailure_Answer::Cancel;
    QMetaObject::invokeMethod(
        this, [&] { answer = Failure_Question(Q(path), Q(reason)); }, Qt::BlockingQueuedConnection);
    return answer;
}

TOverwrite_Answer TCopy_Progress::Overwrite_Question(const QString& target, const TSource_Entry& source) {
    const QFileInfo existing(target);
    QString text = Cap(cap_Overwrite_Exists, {existing.fileName(), existing.absolutePath()});
    text += "\n\n" + Cap(cap_Overwrite_Existing, {Size_Text(uint64_t(existing.size())),
                                                  List_Date(existing.lastModified().toSecsSinceEpoch())});
    // A folder gets no line for the incoming copy; a file without a valid time shows a dash for
    // its date.
    if (source.Kind != TSource_Entry::Folder)
        text +=
            "\n" + Cap(cap_Overwrite_From_Disk,
                       {Size_Text(source.Size), source.Mtime_Valid ? List_Date(source.Mtime) : QString("-")});
    text += "\n\n" + Cap(cap_Overwrite_Question);
    if (Dialog_Hooks::Enabled()) {
        Hooks().Asked << text;
        // An empty queue answers Cancel, so a scripted run never stops at a message box.
        if (Hooks().Overwrites.empty()) return TOverwrite_Answer::Cancel;
        const TOverwrite_Answer a = Hooks().Overwrites.front();
        Hooks().Overwrites.pop_front();
        return a;
    }
    QMessageBox box(QMessageBox::Question, Application_Title(), text, QMessageBox::NoButton, this);
    QPushButton* replace = box.addButton(Cap(cap_Button_Replace), QMessageBox::YesRole);
    QPushButton* replace_all = box.addButton(Cap(cap_Button_Replace_All), QMessageBox::YesRole);
    QPushButton* skip = box.addButton(Cap(cap_Button_Skip), QMessageBox::NoRole);
    QPushButton* skip_all = box.addButton(Cap(cap_Button_Skip_All), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(Cap(cap_Button_Cancel), QMessageBox::RejectRole);
    // Enter skips the file, so a hasty key press does not overwrite anything; Escape cancels.
    box.setDefaultButton(skip);
    box.setEscapeButton(cancel);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == replace) return TOverwrite_Answer::Replace;
    if (clicked == replace_all) return TOverwrite_Answer::Replace_All;
    if (clicked == skip) return TOverwrite_Answer::Skip;
    if (clicked == skip_all) return TOverwrite_Answer::Skip_All;
    return TOverwrite_Answer::Cancel;
}

// An empty path means the failure is not tied to one file: the text then names none, and Skip is
// not offered.
TFailure_Answer TCopy_Progress::Failure_Question(const QString& path, const QString& reason) {
    const QString text =
        (path.isEmpty() ? Cap(cap_Copy_Into_Failed) : Cap(cap_Copy_File_Failed, {path})) + "\n" + reason;
    if (Dialog_Hooks::Enabled()) {
        Hooks().Asked << text;
        if (Hooks().Failures.empty()) return TFailure_Answer::Cancel;
        const TFailure_Answer a = Hooks().Failures.front();
        Hooks().Failures.pop_front();
        return a;
    }
    QMessageBox box(QMessageBox::Warning, Application_Title(), text, QMessageBox::NoButton, this);
    QPushButton* skip = path.isEmpty() ? nullptr : box.addButton(Cap(cap_Button_Skip), QMessageBox::NoRole);
    QPushButton* retry = box.addButton(Cap(cap_Button_Retry), QMessageBox::YesRole);
    QPushButton* cancel = box.addButton(Cap(cap_Button_Cancel), QMessageBox::RejectRole);
    box.setDefaultButton(retry);
    box.setEscapeButton(cancel);
    box.exec();
    // Without a Skip button the pointer is null, and it is tested first so that a null
    // clickedButton() cannot pass for Skip.
    if (skip && box.clickedButton() == skip) return TFailure_Answer::Skip;
    if (box.clickedButton() == retry) return TFailure_Answer::Retry;
    return TFailure_Answer::Cancel;
}

TCopy_Summary TCopy_Progress::Run_Copy(TCopy_Source& source, const std::vector<TCopy_Item>& items,
                                       const QString& target) {
    // The window is reused, so a cancel left from the last copy would otherwise stop this one at
    // once.
    Cancel_Flag = false;
    {
        std::lock_guard<std::mutex> lock(Info_Lock);
        Info = TCopy_Progress_Info{};
        for (const TCopy_Item& item : items) {
            Info.Bytes_Total += item.Bytes;
            // A file counts as one, a folder as the number of files it holds: two files and a
            // folder of five make 7.
            Info.Files_Total += item.Is_Folder ? item.Files : 1;
        }
    }
    setWindowTitle(Cap(cap_Copy_To_Caption, {target}));
    Cancel_B->setText(Cap(cap_Button_Cancel));
    // Draws the fresh totals before the window appears, in place of the previous copy's last
    // figures.
    Update_View();
    // Set before the work begins, so that Escape is taken as a cancel from the first moment.
    Copy_Running = true;
    TCopy_Summary summary;
    const std::string target_path = target.toStdString();
    // An exception from the copy comes back as a pointer instead of leaving the call, so the flag,
    // timer and window are put in order before it is thrown again below.
    const std::exception_ptr failure = Run_Modal_Work(
        *this, [&] { summary = Copy_Items(source, items, target_path, *this, Archive_Read_Limits()); },
        [this] {
            Refresh_Timer->start();
            emit Copy_Started();
        });
    Copy_Running = false;
    Refresh_Timer->stop();
    hide();
    if (failure) std::rethrow_exception(failure);
    return summary;
}

// Builds the report in order: outcome, copied and skipped counts, what was not copied, and names
// that were changed. Sections with nothing to say are left out, and a cancelled copy still reports
// what it had done.
QString Copy_Summary_Text(const TCopy_Summary& summary) {
    QString text = summary.Cancelled ? Cap(cap_Copy_Cancelled) : Q(Msg_Text(msg_Copy_File_Complete));
    text +=
        "\n\n" + Cap(cap_Copied_Count, {Count_Text(summary.Files_Copied), Size_Text(summary.Bytes_Copied)});
    if (summary.Files_Skipped > 0) text += "\n" + Cap(cap_Skipped_Count, {Count_Text(summary.Files_Skipped)});
    QStringList lines;
    for (const TCopy_Failure& f : summary.Failures)
        lines << (f.Path.empty() ? Q(f.Reason) : Q(f.Path) + ": " + Q(f.Reason));
    // Failures come first and missing files after them, in one list under one limit.
    for (const std::string& path : summary.Not_Found) lines << Cap(cap_Not_On_Disk, {Q(path)});
    if (!lines.isEmpty()) {
        // With 13 lines, more is 3: the first ten are kept and a closing line gives the 3 left
        // out. At ten or fewer the list stays whole.
        const qsizetype more = lines.size() - Failures_Listed;
        if (more > 0)
            lines = lines.mid(0, Failures_Listed) << Q(Format_Text(Cap_Text(cap_And_More), {int64_t(more)}));
        text += "\n\n" + Cap(cap_Not_Copied) + "\n" + lines.join('\n');
    }
    QStringList renamed;
    for (const auto& [path, name] : summary.Renamed) renamed << Cap(cap_Written_As, {Q(path), Q(name)});
    if (!renamed.isEmpty()) {
        // The renamed files have a limit of their own, counted apart from the failures.
        const qsizetype more = renamed.size() - Failures_Listed;
        if (more > 0)
            renamed = renamed.mid(0, Failures_Listed)
                      << Q(Format_Text(Cap_Text(cap_And_More), {int64_t(more)}));
        text += "\n\n" + Cap(cap_Renamed_Names) + "\n" + renamed.join('\n');
    }
    return text;
}

TCopy_Progress& Copy_Progress(QWidget* parent) {
    // The pointer clears itself when the window is destroyed, for instance along with its parent,
    // and the next call builds a new one. The parent argument matters only on a call that creates
    // the window.
    static QPointer<TCopy_Progress> instance;
    if (!instance) instance = new TCopy_Progress(parent);
    return *instance;
}

namespace Copy_Hooks {
void Queue_Overwrite(TOverwrite_Answer answer) {
    Hooks().Overwrites.push_back(answer);
}
void Queue_Failure(TFailure_Answer answer) {
    Hooks().Failures.push_back(answer);
}
QStringList Asked() {
    return Hooks().Asked;
}
// Drops unused answers as well as the recorded texts, so nothing carries over into the next
// scripted run.
void Clear() {
    Hooks() = THooks{};
}
} // namespace Copy_Hooks

} // namespace zavrin
