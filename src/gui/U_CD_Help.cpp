/*
 * Shows the pages of the user guide in one reusable window and opens it on F1. The key filter
 * finds a context number on the widget that got the key or on one of its parents and hands it to
 * Show_Help. That creates the window or moves it to the window in use, then calls Show_Context,
 * which turns the number into a page file and loads it, or shows a message if the file is missing.
 * Install_Help_Key has to run once the application object exists, because the filter is attached
 * to it.
 */
#include "U_CD_Help.h"

#include "app/U_CD_Const.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zavrin {

namespace {

const char* const Home_Page = "index.html";

QToolButton* Tool_Button(QWidget* parent, const char* name, const QString& text,
                         QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(text);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

// The folder is escaped because it goes into HTML, where a "&" or "<" in a path would be read as
// markup.
QString Missing_Help_Text() {
    return QObject::tr("<h2>The help is not installed</h2>"
                       "<p>The pages of the user guide belong in the folder <tt>%1</tt> beside the program, "
                       "and it is missing or incomplete. Install the program again, or copy the folder "
                       "<tt>help</tt> of the distribution there.</p>")
        .arg(Help_Folder().toHtmlEscaped());
}

// F1 goes to the window in use: the nearest widget, from the one with the focus up, that has a context.
class THelp_Key_Filter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true ends the handling of the key, so a widget further up does not open the help
    // again. F1 together with Shift, Ctrl or Alt passes through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1 ||
            static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier)
            return false;
        // The first widget to receive the key is the one in use; its owners give the context.
        auto* w = qobject_cast<QWidget*>(watched);
        // Qt delivers a key to the native window object first, which is not a widget; letting it
        // pass brings the event back here for the widget itself.
        if (!w) return false;
        for (; w; w = w->parentWidget())
            if (w->property("help_context").isValid()) break;
        Show_Help(w ? w->property("help_context").toInt() : 0);
        return true;
    }
};

} // namespace

// The part after "#" is an anchor within the page, not part of the file name; Show_Context
// separates the two.
QString Help_Page_For_Context(int context) {
    switch (context) {
    case 10:
        return "browsing.html";
    case 20:
        return "searching.html";
    case 30:
        return "adding.html";
    case 40:
        return "adding.html#properties";
    case 50:
        return "copying.html";
    case 60:
        return "report.html";
    default:
        return Home_Page;
    }
}

QString Help_Folder() {
    return QDir(QString::fromStdString(Data_Path)).filePath("help");
}

THelp_Window::THelp_Window(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("Help_Window");
    setWindowTitle(tr("Zavrin Help"));
    resize(760, 600);

    Back_B = Tool_Button(this, "Back_B", tr("Back"), QStyle::SP_ArrowBack);
    Forward_B = Tool_Button(this, "Forward_B", tr("Forward"), QStyle::SP_ArrowForward);
    Home_B = Tool_Button(this, "Home_B", tr("Contents"), QStyle::SP_DirHomeIcon);
    // The shortcuts are set after Tool_Button has set the text, since setting a button's text
    // replaces its shortcut.
    Back_B->setShortcut(QKeySequence::Back);
    Forward_B->setShortcut(QKeySequence::Forward);
    Find_E = new QLineEdit(this);
    Find_E->setObjectName("Find_E");
    Find_E->setPlaceholderText(tr("Find in page"));
    Find_E->setClearButtonEnabled(true);
    Find_Previous_B = Tool_Button(this, "Find_Previous_B", tr("Previous"), QStyle::SP_ArrowUp);
    Find_Next_B = Tool_Button(this, "Find_Next_B", tr("Next"), QStyle::SP_ArrowDown);
    Find_Status_L = new QLabel(this);
    Find_Status_L->setObjectName("Find_Status_L");

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Back_B, Forward_B, Home_B}) bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(Find_E);
    bar->addWidget(Find_Previous_B);
    bar->addWidget(Find_Next_B);
    bar->addWidget(Find_Status_L);

    Browser = new QTextBrowser(this);
    Browser->setObjectName("Browser");
    // Pages of the guide open here; addresses outside it go to the desktop's browser or mailer.
    Browser->setOpenExternalLinks(true);
    // Pictures and links with relative names are also looked for here; the folder is taken once,
    // when the window is made.
    Browser->setSearchPaths({Help_Folder()});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Browser, 1);

    connect(Back_B, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(Forward_B, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(Home_B, &QToolButton::clicked, this, [this] { Show_Context(0); });
    connect(Browser, &QTextBrowser::backwardAvailable, Back_B, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, Forward_B, &QWidget::setEnabled);
    connect(Find_E, &QLineEdit::returnPressed, this, [this] { Find_Next(); });
    // The lambdas state the direction themselves; connected directly, the clicked signal would
    // pass its checked flag as the backward argument.
    connect(Find_Next_B, &QToolButton::clicked, this, [this] { Find_Next(); });
    connect(Find_Previous_B, &QToolButton::clicked, this, [this] { Find_Next(true); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        Find_E->setFocus();
        Find_E->selectAll();
    });
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // There is no history before the first page; from then on the browser's two signals switch
    // these buttons.
    Back_B->setEnabled(false);
    Forward_B->setEnabled(false);
}

// For context 40 the page is "adding.html#properties": the file checked and loaded is
// "adding.html", and "properties" becomes the fragment of the URL. The fragment is set separately
// because fromLocalFile takes a "#" as part of the file name.
void THelp_Window::Show_Context(int context) {
    const QString page = Help_Page_For_Context(context);
    const QString file = QDir(Help_Folder()).filePath(page.section('#', 0, 0));
    if (!QFileInfo(file).isFile()) {
        Browser->setHtml(Missing_Help_Text());
        return;
    }
    QUrl url = QUrl::fromLocalFile(file);
    if (page.contains('#')) url.setFragment(page.section('#', 1));
    Browser->setSource(url);
}

// Each hit becomes the browser's selection, so the next call goes on from there. If nothing is
// found up to the end, the cursor moves to the start (or to the end when searching backward) and
// the search runs once more; only a second failure shows "Not found". With an empty search text
// neither the cursor nor the status changes.
void THelp_Window::Find_Next(bool backward) {
    const QString text = Find_E->text();
    if (text.isEmpty()) return;
    QTextDocument::FindFlags flags;
    if (backward) flags |= QTextDocument::FindBackward;
    bool found = Browser->find(text, flags);
    if (!found) { // wrap around once
        QTextCursor cursor = Browser->textCursor();
        cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        Browser->setTextCursor(cursor);
        found = Browser->find(text, flags);
    }
    Find_Status_L->setText(found ? QString() : tr("Not found"));
}

THelp_Window& Show_Help(int context) {
    // The window is deleted together with its parent; the guarded pointer then becomes null and
    // the next call makes a new window.
    static QPointer<THelp_Window> window;
    // Over a modal dialog the help must belong to it, or the dialog would block it.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    if (owner == window) owner = window->parentWidget();
    // The flags are passed along when the parent changes, because setParent without them would
    // turn the window into a child area inside its owner. Changing the parent also hides the
    // window, so show() has to come afterwards.
    if (!window)
        window = new THelp_Window(owner);
    else if (window->parentWidget() != owner)
        window->setParent(owner, window->windowFlags());
    window->Show_Context(context);
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

// Further calls do nothing, so the application has one such filter; qApp owns it.
void Install_Help_Key() {
    static THelp_Key_Filter* filter = nullptr;
    if (filter) return;
    filter = new THelp_Key_Filter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace zavrin
