/*
 * Puts the texts of the open language file on widgets, looked up by section and object name.
 * Applying a form first restores the program's own texts from a property saved on each changed
 * widget, then walks down its children and sets what the file provides. Because that property is
 * written once and then kept, languages can be switched repeatedly without losing the originals.
 * Command hints during a search and Qt's own translator are switched here too, each with its own
 * saved state.
 */
#include "U_CD_Language.h"

#include "app/U_CD_Interface.h"
#include "app/U_CD_Messages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QTabWidget>
#include <QTranslator>
#include <QWidget>

namespace zavrin {

namespace {

// Windows whose section is their own object name, and frames that have one inside other windows.
const QStringList Form_Sections = {
    "About", "Add_Disk", "Edit_Disk", "File_Property", "Insert_Disk_Dialog", "Reports", "Select_CDDrive"};
const QString Frame_Section = QStringLiteral("Disks_Attr_Frame");
const QString Search_Section = QStringLiteral("Find_Params");

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The design-time caption and hint, kept the first time a language file changes them, so that
// the next language, or none, starts from the program's own texts and nothing of the previous
// language stays behind.
const char* const English_Property = "lng_english";

// A page of a tab widget: its caption is the text of its tab.
QTabWidget* Tabs_Of(const QWidget* page) {
    // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
    // grandparent, not its parent.
    QWidget* stack = page->parentWidget();
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

QString Caption_Of(const QWidget* widget) {
    if (widget->isWindow()) return widget->windowTitle();
    // Asked before the widget's own class, so a group box used as a page is captioned by its tab.
    // Set_Caption must keep the same order, or a saved text would be restored to a different
    // place.
    if (QTabWidget* tabs = Tabs_Of(widget)) return tabs->tabText(tabs->indexOf(widget));
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    return {};
}

void Set_Caption(QWidget* widget, const QString& caption) {
    if (widget->isWindow())
        widget->setWindowTitle(caption);
    else if (QTabWidget* tabs = Tabs_Of(widget))
        tabs->setTabText(tabs->indexOf(widget), caption);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(caption);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(caption);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(caption);
}

void Restore_English(QWidget* root) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the root itself, whose window title may have been changed too.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const QStringList english = w->property(English_Property).toStringList();
        if (english.size() == 2) {
            Set_Caption(w, english[0]);
            w->setToolTip(english[1]);
        }
        // A combo box saves an empty caption, its hint and then its items: three items make five
        // entries, and mid(2) gives the three back.
        if (auto* box = qobject_cast<QComboBox*>(w); box && english.size() > 2) {
            const int current = box->currentIndex();
            box->clear();
            box->addItems(english.mid(2));
            // Keeps the selected position within the refilled list: position 4 in a list of three
            // becomes 2, no selection becomes 0, and an empty list gives -1.
            box->setCurrentIndex(std::min(std::max(current, 0), box->count() - 1));
            box->setToolTip(english[1]);
        }
    }
}

bool Is_Control(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QGroupBox*>(w) || Tabs_Of(w);
}

void Apply_Controls(QWidget* owner, const QString& section) {
    for (QObject* child : owner->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // A dialog parented to this widget is a window of its own and takes nothing from this
        // section.
        if (!w || w->isWindow()) continue;
        if (w->objectName() == Frame_Section) {
            Apply_Controls(w, Frame_Section);
            continue;
        }
        if (Is_Control(w) && !w->objectName().isEmpty()) Apply_Widget_Language(w, section, w->objectName());
        // Descends even through widgets that are unnamed or not captioned, so named controls
        // inside plain containers are reached.
        Apply_Controls(w, section);
    }
}

// The items of the size-condition box, one per line of its caption entry.
void Apply_Size_Condition(QWidget* pane) {
    // Handled apart because Is_Control does not cover combo boxes, so the walk in Apply_Controls
    // passes this one by.
    auto* box = pane->findChild<QComboBox*>("File_Size_Condition_CB");
    if (!box) return;
    const TCaption_Hint texts = Lng_Caption_Hint(Search_Section.toStdString(), "File_Size_Condition_CB");
    if (texts.Caption.empty() && texts.Hint.empty()) return;
    // Only the first change saves the items; a later one would save translated items as the
    // program's own.
    if (!box->property(English_Property).isValid()) {
        QStringList english{QString(), box->toolTip()};
        for (int i = 0; i < box->count(); ++i) english << box->itemText(i);
        box->setProperty(English_Property, english);
    }
    std::string items = texts.Caption;
    Expand_Line_Breaks(items);
    const int current = box->currentIndex();
    box->clear();
    // Only CR LF separates items, which is why the line breaks are expanded first.
    for (const QString& item : Q(items).split(QStringLiteral("\r\n"))) box->addItem(item);
    box->setCurrentIndex(std::min(std::max(current, 0), box->count() - 1));
    box->setToolTip(Q(texts.Hint));
}

} // namespace

QString Without_Mnemonic(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skips the mark and copies whatever follows it, even another mark: "R&&&D" becomes "R&D".
        // A mark at the very end has nothing after it and is kept.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

bool Apply_Widget_Language(QWidget* widget, const QString& section, const QString& name) {
    const TCaption_Hint texts = Lng_Caption_Hint(section.toStdString(), name.toStdString());
    if (texts.Caption.empty() && texts.Hint.empty()) return false;
    // Must come before the texts are set, and only once, so that the saved pair is never a
    // translation.
    if (!widget->property(English_Property).isValid())
        widget->setProperty(English_Property, QStringList{Caption_Of(widget), widget->toolTip()});
    Set_Caption(widget, Q(texts.Caption));
    widget->setToolTip(Q(texts.Hint));
    return true;
}

void Apply_Form_Language(QWidget* form) {
    if (!form) return;
    Restore_English(form);
    if (!Lng_File_Open()) return;
    const QString section = form->objectName();
    // The search pane is recognised by its property as well as by its name. Its size-condition box
    // needs a step of its own after the walk.
    if (section == Search_Section || form->property("lng_section").toString() == Search_Section) {
        Apply_Controls(form, Search_Section);
        Apply_Size_Condition(form);
        return;
    }
    if (section == Frame_Section) {
        Apply_Controls(form, Frame_Section);
        return;
    }
    Apply_Widget_Language(form, section, section);
    Apply_Controls(form, section);
}

void Show_Busy_Hint(QAction* action, bool busy) {
    static const char* const Own_Hints = "own_hints";
    const QStringList own = action->property(Own_Hints).toStringList();
    if (busy) {
        // Busy may be reported many times during one search. Without this test the second call
        // would save the waiting text as the command's own hint.
        if (own.isEmpty())
            action->setProperty(Own_Hints, QStringList{action->toolTip(), action->statusTip()});
        const QString hint = Q(Cap_Text(cap_Wait_For_Search));
        action->setToolTip(hint);
        action->setStatusTip(hint);
    } else if (own.size() == 2) {
        action->setToolTip(own[0]);
        action->setStatusTip(own[1]);
        // Dropping the saved pair lets the next search save the hints as they are then, perhaps in
        // another language.
        action->setProperty(Own_Hints, QVariant());
    }
}

void Use_Qt_Translation() {
    static QTranslator* current = nullptr;
    // The previous translator goes first, so every early return below leaves Qt's texts in
    // English.
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
        current = nullptr;
    }
    const QString locale = Q(Lng_Value("Info", "Locale")).trimmed();
    if (locale.isEmpty()) return;
    auto* translator = new QTranslator;
    if (!translator->load("qtbase_" + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    // Installing does not pass ownership to the application, so the pointer is kept here to remove
    // and delete the translator next time.
    current = translator;
}

void Apply_Language_To_Windows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (Form_Sections.contains(window->objectName())) Apply_Form_Language(window);
        // The search pane is a child widget rather than a window, so it is looked for inside each
        // window, including those whose names are not in the list.
        for (QWidget* pane : window->findChildren<QWidget*>())
            if (pane->property("lng_section").toString() == Search_Section) Apply_Form_Language(pane);
    }
}

} // namespace zavrin
