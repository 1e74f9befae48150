#pragma once
// The About window: the logo on a white panel over the tabs "About" (name, version, support and
// home page links), "Contact" and "Licences" (what ships with the program).

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;

namespace zavrin {

class TAbout : public QDialog {
    Q_OBJECT
public:
    explicit TAbout(QWidget* parent = nullptr);

    // Always opens on the first tab, with the links as the settings give them now.
    int Show_About();
    // The first tab and the links of the settings, as Show_About shows them.
    void Prepare();

    QLabel* Logo_Image;
    QTabWidget* Pages;
    QLabel* Version_L;
    QLabel* Support_Title_L;
    QLabel* Support_L;
    QLabel* Home_Page_Title_L;
    QLabel* Home_Page_L;
    QLabel* Contact_Title_L;
    QLabel* Contact_L;
    QLabel* Feel_Free_L;
    QPushButton* OK_B;
};

TAbout& About_Window(QWidget* parent = nullptr);

} // namespace zavrin
