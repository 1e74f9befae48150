#pragma once
// Message boxes, the input box and the file dialogs of the program. Tests switch on the hooks: then
// nothing is shown, answers come from queues and shown texts are recorded.

#include "app/U_CD_Dialogs.h"

#include <QString>
#include <QStringList>
#include <optional>

class QInputDialog;
class QWidget;

namespace zavrin {

// The caption of every message box.
QString Application_Title();

class TGui_User_Dialogs : public TUser_Dialogs {
public:
    bool Confirm_Box(const std::string& text, const std::string& caption, bool yes_default) override;
    void Show_Info(const std::string& text) override;
    void Show_Error(const std::string& text) override;
    std::optional<std::string> Input_Box(const std::string& caption, const std::string& prompt,
                                         const std::string& default_text) override;
};

// The input box, wide enough for its caption; the caller runs and deletes it.
QInputDialog* New_Input_Dialog(QWidget* parent, const QString& caption, const QString& prompt,
                               const QString& text);

// File and folder choices; an empty result means the user cancelled.
QString Ask_Open_File_Name(QWidget* parent, const QString& caption, const QString& folder,
                           const QString& filter);
// The dialog adds default_suffix to a name typed without an extension before it asks whether
// to replace an existing file, so the question is about the file really written.
QString Ask_Save_File_Name(QWidget* parent, const QString& caption, const QString& proposal,
                           const QString& filter, const QString& default_suffix);
// A save dialog offering several kinds of file: choosing a kind's filter sets its suffix, which a
// name typed without an extension gets. kind receives the index of the chosen filter (with the
// hooks on: of the first suffix the queued name ends with, else 0).
QString Ask_Save_File_Kind(QWidget* parent, const QString& caption, const QString& proposal,
                           const QStringList& filters, const QStringList& suffixes, int& kind);
QString Ask_Folder(QWidget* parent, const QString& caption, const QString& folder);

namespace Dialog_Hooks {
void Enable(bool on); // also clears the queues and the records
bool Enabled();
void Queue_Confirm(bool answer);
void Queue_Input(std::optional<QString> answer); // nothing = Cancel
void Queue_File_Name(const QString& name);       // for files and folders; empty = Cancel
QStringList Shown_Infos();
QStringList Shown_Errors();
QStringList Asked_Questions(); // texts of Confirm_Box and prompts of Input_Box, in order
// Questions asked while their queue was empty; they were answered No / Cancel.
int Unanswered();
} // namespace Dialog_Hooks

} // namespace zavrin
