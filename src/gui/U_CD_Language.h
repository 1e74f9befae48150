#pragma once
// The open language file applied to windows: captions and hints of a form and of its labels,
// buttons, check boxes and group boxes, found by object name in the form's section.

#include <QString>

class QAction;
class QWidget;

namespace zavrin {

// Sets the caption and the hint of one widget from name + ".Caption" / ".Hint" in the section.
// Both are set when either is given (a lone hint empties the caption); false when neither is.
bool Apply_Widget_Language(QWidget* widget, const QString& section, const QString& name);

// The form itself (section = name = its object name) and then its controls in creation order.
// A frame inside it whose object name is a section of its own (the disk-attributes frame) is
// applied from that section. What an earlier file changed goes back to the program's own texts
// first, so with no language file open the window is English again.
void Apply_Form_Language(QWidget* form);

// A caption as plain text, for a title or a tool tip: its mnemonic marks ("&File") dropped and a
// doubled mark ("&&") kept as one ampersand.
QString Without_Mnemonic(const QString& caption);

// Every open window of the program that a language file may name, and the search pane with its
// size-condition items. The main window's commands and menus are its own.
void Apply_Language_To_Windows();
// Qt's own texts (Yes, No, Cancel, the file dialogs, the menus of text fields) in the language of
// the open language file, as its [Info] Locale names it ("de", "ru"), from Qt's translations
// installed on the system; English when there is no file, no locale or no translation.
void Use_Qt_Translation();

// A command that waits for a running search says so in its hints (tool tip and status line) and
// has its own hints back when the search ends. Its own hints are what a language file gives.
void Show_Busy_Hint(QAction* action, bool busy);

} // namespace zavrin
