/*
 * Asks the user for confirmations, texts, files and folders and shows messages, either in Qt
 * dialogs or, with the hooks on, from queued answers without opening a window. All hook data sits
 * in one shared state, which the request functions check first. Queued answers are used up in
 * order; a request that finds its queue empty is counted as unanswered and gets the same result as
 * a refusal or cancel. Enable clears the state, so it must come before any queueing.
 */
#include "U_CD_Gui_Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>
#include <deque>

namespace zavrin {

namespace {

// Each kind of answer has its own queue, so order matters only within a kind: a queued file name
// does not hold up a confirmation.
struct THook_State {
    bool On = false;
    std::deque<bool> Confirms;
    // An entry without a value stands for Cancel, which differs from an accepted empty text.
    std::deque<std::optional<QString>> Inputs;
    std::deque<QString> File_Names;
    QStringList Infos, Errors, Questions;
    int Unanswered = 0;
};

THook_State& Hooks() {
    static THook_State state;
    return state;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Looked up at each call; it is null when no window of the application is active, and the dialog
// then opens without a parent.
QWidget* Dialog_Parent() {
    return QApplication::activeWindow();
}

// A message box sizes itself to its text alone; a longer title would be cut in the title bar. A
// spacer as wide as the title (in the bold font title bars mostly use) and the frame's buttons
// widens it.
void Fit_Title(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // Without a grid layout the box just keeps its own width.
    if (!grid) return;
    QFont bold = box.font();
    bold.setBold(true);
    // With title-bar buttons of 20 pixels this gives 4 * 20 + 48 = 128, so a title 300 pixels wide
    // asks for 428.
    const int buttons_room = 4 * box.style()->pixelMetric(QStyle::PM_TitleBarButtonSize, nullptr, &box) + 48;
    const int wanted = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + buttons_room;
    // The spacer has no height and goes in a new row across all columns, so it widens the box
    // without moving its content.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                  1, grid->columnCount());
}

// Plain box with the application's title and one OK button.
void Plain_Box(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, Application_Title(), text, QMessageBox::Ok, Dialog_Parent());
    Fit_Title(box);
    box.exec();
}

// An empty name means cancelled, just as with the real dialogs; only the counter tells a missing
// answer from a queued empty one.
QString Next_File_Name() {
    auto& h = Hooks();
    if (h.File_Names.empty()) {
        ++h.Unanswered;
        return {};
    }
    QString name = h.File_Names.front();
    h.File_Names.pop_front();
    return name;
}

} // namespace

QString Application_Title() {
    return QStringLiteral("Zavrin");
}

bool TGui_User_Dialogs::Confirm_Box(const std::string& text, const std::string& caption, bool yes_default) {
    auto& h = Hooks();
    if (h.On) {
        // Recorded before the queue is checked, so a question without an answer is listed too.
        h.Questions << Q(text);
        if (h.Confirms.empty()) {
            ++h.Unanswered;
            return false;
        }
        const bool answer = h.Confirms.front();
        h.Confirms.pop_front();
        return answer;
    }
    QMessageBox box(QMessageBox::Question, caption.empty() ? Application_Title() : Q(caption), Q(text),
                    QMessageBox::Yes | QMessageBox::No, Dialog_Parent());
    box.setDefaultButton(yes_default ? QMessageBox::Yes : QMessageBox::No);
    Fit_Title(box);
    // Anything but Yes counts as no, including closing the box.
    return box.exec() == QMessageBox::Yes;
}

void TGui_User_Dialogs::Show_Info(const std::string& text) {
    if (Hooks().On) {
        Hooks().Infos << Q(text);
        return;
    }
    Plain_Box(Q(text));
}

// On screen an error looks like an info; only the hooks keep the two in separate lists.
void TGui_User_Dialogs::Show_Error(const std::string& text) {
    if (Hooks().On) {
        Hooks().Errors << Q(text);
        return;
    }
    Plain_Box(Q(text));
}

std::optional<std::string> TGui_User_Dialogs::Input_Box(const std::string& caption, const std::string& prompt,
                                                        const std::string& default_text) {
    auto& h = Hooks();
    if (h.On) {
        h.Questions << Q(prompt);
        if (h.Inputs.empty()) {
            ++h.Unanswered;
            return std::nullopt;
        }
        std::optional<QString> answer = h.Inputs.front();
        h.Inputs.pop_front();
        // A queued Cancel is a real answer, so it does not raise the unanswered count.
        if (!answer) return std::nullopt;
        return answer->toStdString();
    }
    QInputDialog* box = New_Input_Dialog(Dialog_Parent(), Q(caption), Q(prompt), Q(default_text));
    const bool ok = box->exec() == QDialog::Accepted;
    // The text must be read before the dialog is deleted. Cancel returns no value, while OK on an
    // empty field returns an empty string.
    const QString text = box->textValue();
    delete box;
    if (!ok) return std::nullopt;
    return text.toStdString();
}

// Only builds the dialog; the caller runs it and deletes it, unless the parent does so first.
QInputDialog* New_Input_Dialog(QWidget* parent, const QString& caption, const QString& prompt,
                               const QString& text) {
    auto* box = new QInputDialog(parent);
    box->setObjectName("Input_Box");
    box->setWindowTitle(caption);
    box->setLabelText(prompt);
    box->setTextValue(text);
    // A window manager cuts a title wider than the window: leave room for it and the title-bar
    // buttons, whose size follows the font.
    // The dialog sizes itself from its layout, so the width goes on its line edit.
    const QFontMetrics fm = box->fontMetrics();
    // For a caption 200 pixels wide in a font 16 high this is 250 + 96 = 346, which wins over 40
    // average characters of 7 pixels, 280.
    const int title = fm.horizontalAdvance(caption) * 5 / 4 + 6 * fm.height();
    // QInputDialog creates its widgets on demand, so the line edit is searched for after the label
    // and text are set.
    if (auto* edit = box->findChild<QLineEdit*>())
        edit->setMinimumWidth(std::max(title, fm.averageCharWidth() * 40));
    return box;
}

QString Ask_Open_File_Name(QWidget* parent, const QString& caption, const QString& folder,
                           const QString& filter) {
    if (Hooks().On) return Next_File_Name();
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString Ask_Save_File_Name(QWidget* parent, const QString& caption, const QString& proposal,
                           const QString& filter, const QString& default_suffix) {
    if (Hooks().On) return Next_File_Name();
    // The proposal is split: its folder is where the dialog opens, and its file name is
    // preselected below.
    QFileDialog dialog(parent, caption, QFileInfo(proposal).path(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added only to a name typed without a suffix: with "txt", "list" becomes "list.txt".
    dialog.setDefaultSuffix(default_suffix);
    dialog.selectFile(QFileInfo(proposal).fileName());
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

QString Ask_Save_File_Kind(QWidget* parent, const QString& caption, const QString& proposal,
                           const QStringList& filters, const QStringList& suffixes, int& kind) {
    // Set first so that kind is defined on cancel too. It indexes both filters and suffixes, which
    // must run in parallel.
    kind = 0;
    if (Hooks().On) {
        const QString name = Next_File_Name();
        // No filter is chosen here, so the name's ending decides: with suffixes txt and csv,
        // "Out.CSV" gives 1, and an unknown ending leaves 0.
        for (int i = 0; i < suffixes.size(); ++i)
            if (name.endsWith("." + suffixes[i], Qt::CaseInsensitive)) {
                kind = i;
                break;
            }
        return name;
    }
    QFileDialog dialog(parent, caption, QFileInfo(proposal).path(), filters.join(";;"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffixes.value(0));
    dialog.selectFile(QFileInfo(proposal).fileName());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        const int at = std::max<int>(0, filters.indexOf(filter));
        dialog.setDefaultSuffix(suffixes.value(at));
        // The proposed name follows the kind, as long as it is only the proposal's base name.
        const QString base = QFileInfo(proposal).completeBaseName();
        // completeBaseName cuts only the last suffix: "List.v2.txt" becomes "List.v2.csv" when the
        // csv filter is picked.
        dialog.selectFile(base + "." + suffixes.value(at));
    });
    if (dialog.exec() != QDialog::Accepted) return {};
    // The kind follows the chosen filter, not the ending the user typed.
    kind = std::max<int>(0, filters.indexOf(dialog.selectedNameFilter()));
    return dialog.selectedFiles().value(0);
}

QString Ask_Folder(QWidget* parent, const QString& caption, const QString& folder) {
    // Folders come from the same queue as file names, so queue both in the order they will be
    // asked for.
    if (Hooks().On) return Next_File_Name();
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

namespace Dialog_Hooks {
void Enable(bool on) {
    // Switching either way discards queued answers, recorded texts and the count, so read the
    // results before turning the hooks off.
    Hooks() = THook_State{};
    Hooks().On = on;
}
bool Enabled() {
    return Hooks().On;
}
void Queue_Confirm(bool answer) {
    Hooks().Confirms.push_back(answer);
}
void Queue_Input(std::optional<QString> answer) {
    Hooks().Inputs.push_back(std::move(answer));
}
void Queue_File_Name(const QString& name) {
    Hooks().File_Names.push_back(name);
}
QStringList Shown_Infos() {
    return Hooks().Infos;
}
QStringList Shown_Errors() {
    return Hooks().Errors;
}
QStringList Asked_Questions() {
    return Hooks().Questions;
}
int Unanswered() {
    return Hooks().Unanswered;
}
} // namespace Dialog_Hooks

} // namespace zavrin
