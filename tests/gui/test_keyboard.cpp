// The program without a mouse: the menus open with their letters and with F10, Alt+Enter shows the
// properties of what is selected, every dialog button has a letter of its own in English and in
// the shipped languages, and Tab walks each dialog in the order its layout shows.

#include "../core/Test_Medium.h"

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Interface.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "Gui_Test_Support.h"
#include "U_CD_About.h"
#include "U_CD_Add_Disk.h"
#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Browser.h"
#include "U_CD_Catalogue_Tree.h"
#include "U_CD_Copy_Progress.h"
#include "U_CD_Disks_Attr.h"
#include "U_CD_Dm_Wrapper_Tree.h"
#include "U_CD_Edit_Disk.h"
#include "U_CD_File_List_Model.h"
#include "U_CD_File_List_View.h"
#include "U_CD_File_Property.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Insert_Disk_Dialog.h"
#include "U_CD_Language.h"
#include "U_CD_Main.h"
#include "U_CD_Reports.h"
#include "U_CD_Search_Pane.h"
#include "U_CD_Select_CDDrive.h"
#include "U_CD_Verify_Commands.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

using namespace zavrin;
using test::TNode;

namespace {

// The letter after the first single '&', upper case; a null character when there is none.
QChar Mnemonic(const QString& text) {
    // The loop stops one short of the end, so text[i + 1] always exists and a lone '&' at the end
    // of a caption gives no letter. "Re&port" yields 'P'; an empty caption yields the null
    // character.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        // Qt draws "&&" as a plain ampersand, so both characters are stepped over together. In "A
        // && &B" the pair is skipped and 'B' is found; without the extra ++i the second '&' would
        // pair with the blank after it and the blank would be taken for the letter.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// Buttons that show text, and labels that lead to a field, each need a letter no other one in
// the window uses. Icon-only tool buttons have none.
// taken holds the letters that the window's other parts use already (its menu bar); push_only
// looks at push buttons alone.
QStringList Mnemonic_Faults(const QWidget* window, QHash<QChar, QString> taken = {}, bool push_only = false) {
    QStringList faults;
    // Gives the letter to the first widget that asks for it. A later one with the same letter is
    // reported against that first holder and does not replace it, so three buttons on 'S' give two
    // faults, both naming the first. taken is a copy, so the caller's map stays as it was.
    auto claim = [&](const QWidget* w, const QString& text) {
        const QChar letter = Mnemonic(text);
        const QString name = w->objectName() + " \"" + text + "\"";
        if (letter.isNull())
            faults << name + " has no letter";
        else if (taken.contains(letter))
            faults << name + " shares its letter with " + taken[letter];
        else
            taken[letter] = name;
    };
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show once the window does, so the check works
        // before the window is on screen. Parts that are hidden at the moment are left out and may
        // share a letter with what is shown.
        if (!w->isVisibleTo(window) || (push_only && !qobject_cast<const QPushButton*>(w))) continue;
        if (auto* tool = qobject_cast<const QToolButton*>(w);
            tool && (tool->toolButtonStyle() == Qt::ToolButtonIconOnly || tool->text() == "..."))
            continue;
        if (auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty())
            claim(w, button->text());
        // A label's letter moves the focus to its buddy, so a label without a buddy is plain text
        // and needs none. With push_only set, labels never get this far, as they are not push
        // buttons.
        if (auto* label = qobject_cast<const QLabel*>(w); label && label->buddy()) claim(w, label->text());
    }
    return faults;
}

QString Name_Of(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Whether b may follow a in reading order: not wholly above a, and not beside a on its left.
bool Reads_After(const QRect& a, const QRect& b) {
    // QRect's bottom() and right() are the last pixel inside. Take a at x 100, y 10, 100 wide and
    // 20 high, so its bottom is 29. A field b of 80 by 20 at x 0, y 15 shares the row and ends at
    // 79, left of a: false. The same b at y 30 starts below a and may follow it: true.
    if (b.bottom() < a.top()) return false;
    const bool same_row = b.top() <= a.bottom() && b.bottom() >= a.top();
    return !(same_row && b.right() <= a.left());
}

// Fields sit in different parent widgets, so their own positions cannot be compared; screen
// coordinates put them all in one system.
QRect Global_Rect(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Presses Tab from the first field in reading order once per field: every field is reached
// once, each after the one before it in reading order, and the last Tab comes back to the first.
QStringList Tab_Order_Faults(QWidget& window) {
    // findChildren gives the fields in object order, which says nothing about their place on
    // screen. A widget with a focus proxy passes its focus on to another widget, so it would never
    // show up in the walk as itself and is left out.
    QList<QWidget*> fields;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            fields << w;
    if (fields.isEmpty()) return {};
    // The field that every other one reads after.
    const auto at = std::find_if(fields.begin(), fields.end(), [&](QWidget* f) {
        return std::all_of(fields.begin(), fields.end(),
                           [&](QWidget* g) { return g == f || Reads_After(Global_Rect(f), Global_Rect(g)); });
    });
    if (at == fields.end()) return {"no field comes first"};
    QWidget* first = *at;
    first->setFocus(Qt::TabFocusReason);
    // The focus may arrive only after some events have been handled, so it is waited for. The walk
    // has to start from this very field, otherwise the final comparison with the first one would
    // mean nothing.
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == first; }))
        return {"the first field " + Name_Of(first) + " does not take the focus"};
    QStringList faults;
    QList<QWidget*> walked{QApplication::focusWidget()};
    // One press for each field, so walked ends with one entry more than fields. Three fields A, B,
    // C in good order give A, B, C, A. The key goes to whatever holds the focus now, and the check
    // below returns before a null focus widget could be used in the next round.
    for (int i = 0; i < fields.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now->window() != &window)
            return faults << "Tab left the window after " + Name_Of(walked.last());
        // The last press is left out of the order check, because it should jump back up to the
        // first field, which cannot read after the last one.
        if (i + 1 < fields.size() && !Reads_After(Global_Rect(walked.last()), Global_Rect(now)))
            faults << Name_Of(now) + " comes after " + Name_Of(walked.last());
        walked << now;
    }
    if (walked.last() != walked.first()) faults << "the last Tab goes to " + Name_Of(walked.last());
    for (QWidget* w : fields)
        if (!walked.contains(w)) faults << Name_Of(w) + " is never reached";
    // The whole walk is added once something is wrong, since a single misplaced field can cause
    // several faults and the full path shows which one it is.
    if (!faults.isEmpty()) {
        QStringList names;
        for (QWidget* w : walked) names << Name_Of(w);
        faults << "Tab walks " + names.join(", ");
    }
    return faults;
}

// Key presses and focus checks need an active window, so this waits for it. A failing QVERIFY here
// marks the test as failed but leaves just this helper; the caller carries on.
void Show_Active(QWidget& w) {
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(QApplication::activeWindow(), &w);
}

} // namespace

class TKeyboard_Test : public QObject {
    Q_OBJECT

    TGui_User_Dialogs Dialogs;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TMainForm_CD> Form;
    // The id of the sample disk, set by Show_Sample and needed by Disk_Node to find that disk in
    // the tree.
    int32_t Data = 0;

    TFile_List_Model* Files_M() const { return Form->Browser()->File_Model(); }
    QModelIndex Item(const QString& name) const {
        for (int r = 0; r < Files_M()->rowCount(); ++r)
            if (Files_M()->index(r, 0).data().toString() == name) return Files_M()->index(r, 0);
        return {};
    }
    // Looks below the first top-level item of the tree and uses the result of Find_Child without a
    // check, so Show_Sample must have run before.
    QModelIndex Disk_Node() const {
        const QStandardItem* group = Form->Browser()->Tree_Model()->item(0);
        return TCatalogue_Model::Find_Child(group, Data)->index();
    }
    void Show_Sample() {
        // The disk is saved and the catalogue closed before the window is created, so the window
        // does not start on a catalogue left open by the test.
        Load_Catalogue();
        Data = test::Add_Memory_Disk(
            "Data", 1, TNode::Root({TNode::Folder("photos", {}), TNode::File("readme.txt", 2048)}), 700);
        Save_Disks();
        Close_Catalogue();
        Form = std::make_unique<TMainForm_CD>();
        Show_Active(*Form);
    }
    QMenu* Open_Menu() const {
        for (QMenu* m : Form->findChildren<QMenu*>())
            if (m->isVisible()) return m;
        return nullptr;
    }
    // Escape closes one level, so the loop goes on until no menu is visible. The last Escape goes
    // to the menu bar, which can still be in keyboard mode after its menus have closed and would
    // then catch the next key.
    void Close_Menus() {
        while (QMenu* m = Open_Menu()) QTest::keyClick(m, Qt::Key_Escape);
        QTest::keyClick(Form->menuBar(), Qt::Key_Escape);
    }

    // Each shipped language and the built-in English.
    template <class F> void For_Each_Language(F check) {
        // The empty name stands for the built-in English, for which no file is opened. The
        // previous language is closed before the next one opens, and none is left open at the end.
        // A QVERIFY that fails inside check leaves just that call, so the remaining languages are
        // still tried.
        for (const QString& file : {QString(), QString(ZAVRIN_BIN_DIR) + "/lng/Deutsch.lng",
                                    QString(ZAVRIN_BIN_DIR) + "/lng/Russian.lng"}) {
            Close_Lng_File();
            if (!file.isEmpty()) Open_Lng_File(file.toStdString());
            check(file.isEmpty() ? QString("English") : QFileInfo(file).baseName());
        }
        Close_Lng_File();
    }

private slots:
    void initTestCase() {
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
    }
    void init() {
        Dialog_Hooks::Enable(true);
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(test::Use_Temporary_Catalogue(*Dir));
        Close_Catalogue();
    }
    void cleanup() {
        // The window goes first, while the settings and the catalogue are still open, and the
        // folder goes last, because QTemporaryDir deletes its contents when it is destroyed.
        Form.reset();
        Close_Lng_File();
        Close_Catalogue();
        Close_Settings();
        Dir.reset();
    }
    void cleanupTestCase() { Set_User_Dialogs(nullptr); }

    void menus_open_with_their_letter_and_with_f10() {
        Show_Sample();
        const struct {
            Qt::Key Key;
            const char* Menu;
        } letters[] = {{Qt::Key_F, "File_Menu"},
                       {Qt::Key_B, "Base_Menu"},
                       {Qt::Key_V, "View_Menus"},
                       {Qt::Key_H, "Help_Menu"}};
        for (const auto& l : letters) {
            // The key is sent to the file list, not to the menu bar, so this shows that the
            // letters work while the focus is elsewhere in the window. The wait for the menu to
            // close at the end of the round keeps the next round from finding the old one.
            QTest::keyClick(Form->File_List()->Current_View(), l.Key, Qt::AltModifier);
            QTRY_VERIFY2(Open_Menu(), l.Menu);
            QCOMPARE(Open_Menu()->objectName(), QString(l.Menu));
            Close_Menus();
            QTRY_VERIFY(!Open_Menu());
        }
        // F10 opens the first menu, and the arrow keys go on from there.
        QTest::keyClick(Form->Tree(), Qt::Key_F10);
        QTRY_VERIFY(Open_Menu());
        QCOMPARE(Open_Menu()->objectName(), QString("File_Menu"));
        QCOMPARE(Form->menuBar()->activeAction()->menu(), Open_Menu());
        QTest::keyClick(Open_Menu(), Qt::Key_Right);
        // The expression is evaluated again and again while waiting, and between the two menus
        // there may be a moment with none open, hence the guard against null.
        QTRY_COMPARE(Open_Menu() ? Open_Menu()->objectName() : QString(), QString("Base_Menu"));
        Close_Menus();
    }

    void every_menu_item_has_a_letter_of_its_own_in_every_language() {
        Show_Sample();
        For_Each_Language([&](const QString& language) {
            Form->Apply_Language();
            QStringList faults;
            // A lambda cannot call itself by name, so it is held in a std::function that it
            // captures by reference; this lets it go down into the submenus.
            std::function<void(const QString&, const QList<QAction*>&)> check =
                [&](const QString& where, const QList<QAction*>& items) {
                    // A new map for each menu: letters must differ within one level, but File and
                    // Base may use the same one for their items. An invisible action is skipped
                    // together with its submenu.
                    QHash<QChar, QString> taken;
                    for (QAction* a : items) {
                        if (a->isSeparator() || !a->isVisible()) continue;
                        const QChar letter = Mnemonic(a->text());
                        if (letter.isNull())
                            faults << where + ": \"" + a->text() + "\" has no letter";
                        else if (taken.contains(letter))
                            faults << where + ": \"" + a->text() + "\" shares its letter with " +
                                          taken[letter];
                        else
                            taken[letter] = a->text();
                        if (a->menu()) check(a->menu()->objectName(), a->menu()->actions());
                    }
                };
            check("menu bar", Form->menuBar()->actions());
            for (const char* popup : {"Tree_PopupMenu", "Files_List_Menu"})
                check(popup, Form->findChild<QMenu*>(popup)->actions());
            QVERIFY2(faults.isEmpty(), qPrintable(language + ": " + faults.join("; ")));
            // Titles and tool tips show the captions without their marks.
            QVERIFY2(!Form->Add_Disk_A->toolTip().contains('&'), qPrintable(Form->Add_Disk_A->toolTip()));
        });
    }

    void search_pane_push_buttons_have_letters_beside_the_menu_bar() {
        Show_Sample();
        Form->Search_A->trigger();
        QWidget* pane = Form->Search_Pane();
        QTRY_VERIFY(pane->isVisible());
        For_Each_Language([&](const QString& language) {
            Form->Apply_Language();
            QHash<QChar, QString> menus;
            // Alt with a letter reaches both the menu bar and the pane's buttons, so the letters
            // of the bar count as taken. The map is built again for each language, since the menu
            // titles change with it.
            for (QAction* a : Form->menuBar()->actions()) menus[Mnemonic(a->text())] = a->text();
            const QStringList faults = Mnemonic_Faults(pane, menus, true);
            QVERIFY2(faults.isEmpty(), qPrintable(language + ": " + faults.join("; ")));
        });
    }

    void alt_enter_shows_the_properties_of_the_selected_item() {
        Show_Sample();
        Form->Tree()->setCurrentIndex(Disk_Node());
        QAbstractItemView* view = Form->File_List()->Current_View();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(Item("readme.txt")).center());
        QString shown;
        // The handler is set up before the key press, because a modal dialog would hold up
        // keyClick until something closes it. The handler reads the file name and then closes the
        // dialog.
        test::When_Shown<TFile_Property>([&](TFile_Property& f) {
            shown = f.File_E->text();
            QTest::keyClick(&f, Qt::Key_Escape);
        });
        QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
        QTRY_COMPARE(shown, QString("readme.txt"));

        // On a disk clicked in the tree, the keypad's Enter opens the disk's own dialog.
        Show_Active(*Form);
        QTest::mouseClick(Form->Tree()->viewport(), Qt::LeftButton, {},
                          Form->Tree()->visualRect(Disk_Node()).center());
        QTRY_VERIFY(Form->Tree()->hasFocus());
        bool edit_shown = false;
        test::When_Shown<TEdit_Disk>([&](TEdit_Disk& d) {
            edit_shown = d.Frame->Disk_Name_E->text() == "Data";
            d.Cancel_B->click();
        });
        // Key_Enter with the keypad modifier is a different key from the Key_Return used above, so
        // both ways of pressing Alt+Enter are covered.
        QTest::keyClick(Form->Tree(), Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
        QTRY_VERIFY(edit_shown);
    }

    void dialog_buttons_have_letters_of_their_own_in_every_language() {
        Load_Catalogue();
        For_Each_Language([&](const QString& language) {
            auto check = [&](QWidget& w) {
                Apply_Form_Language(&w);
                w.show();
                const QStringList faults = Mnemonic_Faults(&w);
                QVERIFY2(faults.isEmpty(), qPrintable(language + ": " + faults.join("; ")));
                w.hide();
            };
            TAdd_Disk add;
            // The OK button's caption depends on the disk's state, and the info part brings fields
            // of its own, so the dialog is checked in all four combinations.
            for (TDisk_State state : {New_Disk, Update_Disk}) {
                add.OK_B->setText(QString::fromStdString(Disk_State_Button(state)));
                for (bool info : {true, false}) {
                    add.Frame->Set_Info_Shown(info);
                    check(add);
                }
            }
            TEdit_Disk edit;
            check(edit);
            TFile_Property properties;
            check(properties);
            TInsert_Disk_Dialog wait;
            check(wait);
            TReports reports;
            check(reports);
            TSelect_CDDrive copy;
            check(copy);
            TAbout about;
            check(about);
            TAdd_Disk_Progress scan;
            check(scan);
            TCopy_Progress copying;
            check(copying);
            TVerify_Source_Dialog verify;
            verify.Apply_Texts("Data", false);
            check(verify);
            TDupes_Scope_Dialog dupes;
            dupes.Apply_Texts("Group", "Disk");
            check(dupes);
        });
    }

    void tab_walks_each_dialog_in_the_order_of_its_layout() {
        Load_Catalogue();
        auto check = [](QWidget& w) {
            Show_Active(w);
            const QStringList faults = Tab_Order_Faults(w);
            QVERIFY2(faults.isEmpty(), qPrintable(Name_Of(&w) + ": " + faults.join("; ")));
            w.hide();
        };
        // A new dialog for each setting, so that the focus and tab order of one walk cannot carry
        // over into the next.
        for (bool info : {true, false}) {
            TAdd_Disk add;
            add.Frame->Fill_Groups();
            add.Frame->Set_Info_Shown(info);
            check(add);
        }
        TEdit_Disk edit;
        check(edit);
        TFile_Property properties;
        check(properties);
        TInsert_Disk_Dialog wait;
        wait.Set_Drives({"/media/cdrom/"});
        check(wait);
        TReports reports;
        check(reports);
        TSelect_CDDrive copy;
        check(copy);
        TAbout about;
        about.Prepare();
        check(about);
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The moc file is
// included below because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TKeyboard_Test)
#include "test_keyboard.moc"
