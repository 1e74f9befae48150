#pragma once
// The user guide: HTML pages in the help folder beside the program, shown in a help window of the
// program with back, forward, home and find. F1 opens the page of the window in use (its
// "help_context" property); the Help command opens the first page.

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace zavrin {

// The page (with anchor) of a help context; context 0 and unknown numbers give the first page.
QString Help_Page_For_Context(int context);
// The help folder beside the program.
QString Help_Folder();

class THelp_Window : public QWidget {
    Q_OBJECT
public:
    explicit THelp_Window(QWidget* parent = nullptr);

    // Shows the page of the context; a missing help folder shows a message in place of the page.
    void Show_Context(int context);
    void Find_Next(bool backward = false);

    QTextBrowser* Browser;
    QToolButton* Back_B;
    QToolButton* Forward_B;
    QToolButton* Home_B;
    QLineEdit* Find_E;
    QToolButton* Find_Next_B;
    QToolButton* Find_Previous_B;
    QLabel* Find_Status_L;
};

// The one help window, shown over the window in use (above a modal dialog too) at the context.
THelp_Window& Show_Help(int context);

// F1 anywhere in the program: the help context of the focused window or its nearest owner.
void Install_Help_Key();

} // namespace zavrin
