/*
 * Builds the About dialog, a logo panel above three tabs, and keeps one window for repeated use.
 * The constructor makes the widgets but leaves the address labels empty; Prepare fills them from
 * the settings before each showing, so Show_About is the way to open it. About_Window makes the
 * window on first need and applies the language to it.
 */
#include "U_CD_About.h"

#include "U_CD_Language.h"
#include "U_CD_Screen.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Version.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace zavrin {

namespace {

// Makes an empty label whose links can be clicked or reached by keyboard; Prepare sets its text
// later.
QLabel* Link_Label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::RichText);
    l->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The desktop's opener handles the address: the browser for a page, the mailer for mailto:.
    l->setOpenExternalLinks(true);
    // An address from the settings, not a caption of a language file.
    l->setProperty("lng_runtime", true);
    return l;
}

// Both parts are escaped, so a quote in an address cannot end the href early and "a&b" is shown as
// written. The two-argument arg fills both places in one pass, so a "%2" inside the address is
// left alone.
QString Link(const QString& url, const QString& text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped());
}

QString Licences_Html() {
    // qVersion gives the version of the Qt library loaded at run time, which may differ from the
    // one built against, as the text allows for.
    QString html =
        QObject::tr(
            "<p><b>Zavrin</b> is built with <b>Qt %1</b> (Qt Widgets), used under the GNU Lesser General "
            "Public License version 3. Qt's source code and licence texts are available from "
            "<a href=\"https://www.qt.io/licensing/open-source-lgpl-obligations\">qt.io</a>; the program "
            "links Qt dynamically, so you may replace the Qt libraries with your own build.</p>"
            "<p>The toolbar and dialog pictures in the folder <tt>Ico</tt> are made from the <b>Breeze</b> "
            "icon theme of the KDE community, used under the GNU Lesser General Public License version 3 "
            "(see <tt>Ico/LICENSE-breeze.txt</tt>).</p>"
            "<p>Archives are compressed with <b>zlib</b> (zlib licence); volume labels are read with the "
            "help "
            "of <b>libblkid</b> (GNU LGPL 2.1 or later); names are compared with <b>utf8proc</b> "
            "(MIT licence).</p>")
            .arg(QString::fromLatin1(qVersion()));
    // If the licence file cannot be opened, the page simply ends without it. Its text is escaped
    // because it is plain text placed inside HTML.
    QFile breeze(QString::fromStdString(Join_Path(Ico_Path, "LICENSE-breeze.txt")));
    if (breeze.open(QIODevice::ReadOnly))
        html += "<hr><pre>" + QString::fromUtf8(breeze.readAll()).toHtmlEscaped() + "</pre>";
    return html;
}

} // namespace

// Child widgets belong to their Qt parents and are deleted with the dialog, so there is no
// destructor work for them here.
TAbout::TAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("About");
    setWindowTitle(tr("About Zavrin"));

    // The panel with the logo, in the colours of a page (white on a light palette); without the
    // picture the program's name stands there.
    auto* panel = new QWidget(this);
    panel->setObjectName("Logo_Panel");
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    panel->setForegroundRole(QPalette::Text);
    Logo_Image = new QLabel(panel);
    Logo_Image->setObjectName("Logo_Image");
    Logo_Image->setAlignment(Qt::AlignCenter);
    Logo_Image->setProperty("lng_runtime", true);
    const QPixmap logo = Load_Picture(QString::fromStdString(Logo_File_Name()), 64);
    if (logo.isNull())
        Logo_Image->setText(QStringLiteral("<h1>%1</h1>").arg(QString::fromLatin1(App_Title)));
    else
        Logo_Image->setPixmap(logo);
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->addWidget(Logo_Image);

    Pages = new QTabWidget(this);
    Pages->setObjectName("PageControl");

    auto* about = new QWidget(Pages);
    about->setObjectName("About_Tab");
    auto* name = new QLabel(tr("Zavrin cataloguer"), about);
    name->setObjectName("Name_L");
    // The size is taken from the label's own font and so follows the desktop's setting: 10 points
    // become 13.
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);
    Version_L = new QLabel(tr("Version ") + QString::fromLatin1(App_Version), about);
    Version_L->setObjectName("Version_L");
    Support_Title_L = new QLabel(tr("Support:"), about);
    Support_Title_L->setObjectName("Support_Title_L");
    Support_L = Link_Label(about, "Support_L");
    Home_Page_Title_L = new QLabel(tr("Home page on Internet:"), about);
    Home_Page_Title_L->setObjectName("Home_Page_Title_L");
    Home_Page_L = Link_Label(about, "Home_Page_L");
    auto* about_layout = new QFormLayout(about);
    about_layout->addRow(name);
    about_layout->addRow(Version_L);
    about_layout->addRow(Support_Title_L, Support_L);
    about_layout->addRow(Home_Page_Title_L, Home_Page_L);

    auto* contact = new QWidget(Pages);
    contact->setObjectName("Contact_Tab");
    Feel_Free_L = new QLabel(tr("Feel free to contact us by e-mail:"), contact);
    Feel_Free_L->setObjectName("Feel_Free_L");
    Contact_Title_L = new QLabel(tr("Technical support:"), contact);
    Contact_Title_L->setObjectName("Contact_Title_L");
    Contact_L = Link_Label(contact, "Contact_L");
    auto* contact_layout = new QFormLayout(contact);
    contact_layout->addRow(Feel_Free_L);
    contact_layout->addRow(Contact_Title_L, Contact_L);

    auto* licences = new QTextBrowser(Pages);
    licences->setObjectName("Licences_Tab");
    // Without this the browser would try to load a clicked web address as its own page and lose
    // the licence text.
    licences->setOpenExternalLinks(true);
    licences->setHtml(Licences_Html());

    Pages->addTab(about, tr("About"));
    Pages->addTab(contact, tr("Contact"));
    Pages->addTab(licences, tr("Licences"));

    OK_B = new QPushButton(tr("&OK"), this);
    OK_B->setObjectName("OK_B");
    // Makes Enter close the dialog through this button.
    OK_B->setDefault(true);
    connect(OK_B, &QPushButton::clicked, this, &QDialog::accept);
    // Made without a parent; the dialog's layout takes it over in addLayout below. The stretch
    // pushes the button to the far end.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OK_B);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    // The stretch factor gives extra height to the tabs, while the logo panel keeps to its own
    // needs.
    layout->addWidget(Pages, 1);
    layout->addLayout(buttons);
    resize(393, 374);
}

// Runs before each showing, because the window is kept and the settings may have changed since.
// The version is added only when the caption does not already end with it, so repeated calls do
// not pile it up.
void TAbout::Prepare() {
    Pages->setCurrentIndex(0);
    // A language file gives the label's caption ("Version "); the number is the build's.
    const QString version = QString::fromLatin1(App_Version);
    // (Settings files lose a value's trailing space, hence the space put back.)
    if (!Version_L->text().endsWith(version)) Version_L->setText(Version_L->text().trimmed() + ' ' + version);
    const QString mail = QString::fromStdString(Read_Support_Email());
    const QString home = QString::fromStdString(Read_Home_Page());
    // The target carries "mailto:", while the visible text is the bare address. The same link
    // serves the About and Contact tabs.
    const QString mail_link = Link("mailto:" + mail, mail);
    Support_L->setText(mail_link);
    Contact_L->setText(mail_link);
    Home_Page_L->setText(Link(home, home));
    // Without an address the invitation to write would point at nothing.
    for (QWidget* w :
         std::initializer_list<QWidget*>{Support_Title_L, Support_L, Feel_Free_L, Contact_Title_L, Contact_L})
        w->setVisible(!mail.isEmpty());
    // Title and link are hidden together, so no title is left standing without an address.
    Home_Page_Title_L->setVisible(!home.isEmpty());
    Home_Page_L->setVisible(!home.isEmpty());
}

// Blocks until the dialog is closed and returns its result code: Accepted after OK, Rejected when
// it is dismissed.
int TAbout::Show_About() {
    Prepare();
    return exec();
}

TAbout& About_Window(QWidget* parent) {
    // The pointer turns null by itself when the window is deleted, for instance together with its
    // parent, and the next call then makes a new one. While the window lives, the parent given by
    // later callers is ignored.
    static QPointer<TAbout> window;
    if (!window) {
        window = new TAbout(parent);
        Apply_Form_Language(window); // a window made after start-up still speaks the language
    }
    return *window;
}

} // namespace zavrin
