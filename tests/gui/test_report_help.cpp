// The report window, the help window with F1 and its contexts, the About window, and a language
// file applied to the windows.

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Lng_Check.h"
#include "app/U_CD_Version.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "Gui_Test_Support.h"
#include "U_CD_About.h"
#include "U_CD_Add_Disk.h"
#include "U_CD_Disks_Attr.h"
#include "U_CD_Edit_Disk.h"
#include "U_CD_File_List_View.h"
#include "U_CD_File_Property.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Help.h"
#include "U_CD_Info_Field.h"
#include "U_CD_Insert_Disk_Dialog.h"
#include "U_CD_Language.h"
#include "U_CD_Main.h"
#include "U_CD_Reports.h"
#include "U_CD_Search_Pane.h"
#include "U_CD_Select_CDDrive.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using namespace zavrin;

namespace {

// Adds one disk row to the open catalogue: the fields are filled between Append and Post, which
// stores the row. The group is the number Append_Group returned, and the used size goes through
// its own setter, not a field. Needs a loaded catalogue.
void Add_Disk_Row(int32_t group, const char* name, const char* label, int64_t used) {
    TDM& dm = DM();
    dm.CD_T.Append();
    dm.CD_TName->SetAsString(name);
    dm.CD_TVolume_Label->SetAsString(label);
    dm.CD_THeading_ID->SetAsInteger(group);
    dm.Set_CD_Used_Size(used);
    dm.CD_T.Post();
}

// Today's date with day and month in two digits, the form the report title is expected to carry.
QString Today() {
    return QDate::currentDate().toString("dd/MM/yyyy");
}

// Presses and releases the mouse in the middle of the button, so the click takes the same event
// path as a user's. If the click opens a modal dialog, this returns only once that dialog has
// closed.
void Click(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

} // namespace

// Qt Test runs the private slots in the order they are declared, all on one catalogue in a
// temporary folder. The windows come from accessor functions that give the same object again, so
// state carries over: the first test leaves the report without its group column, and later tests
// meet that same window. A test that changes the program folder, the language or the dialog hooks
// therefore puts them back before the next one needs them.
class TReport_Help_Test : public QObject {
    Q_OBJECT
    TGui_User_Dialogs Dialogs;
    // Holds the catalogue and the saved reports. It is created in initTestCase and removed from
    // disk when the test object is destroyed, after cleanupTestCase has closed the catalogue.
    std::unique_ptr<QTemporaryDir> Dir;

private slots:
    void initTestCase() {
        // The help pages and the shipped language files are looked for under this folder, so it is
        // set before any window needs them.
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
        Install_Help_Key(); // as the main window does
        Dir = std::make_unique<QTemporaryDir>();
        // The path is handed over with its closing slash. It must be set, and the folder made,
        // before Load_Catalogue below, or the load would not work on the temporary folder.
        Set_DB_Path(Dir->filePath("DB").toStdString() + "/");
        QDir().mkpath(Dir->filePath("DB"));
        Close_Catalogue();
        Load_Catalogue();
        // The first load makes the group "Common"; two more, the second without disks.
        const int32_t films = Append_Group("Films");
        Append_Group("Music");
        // The two sizes give both forms of the report's size column: 1536 / 1024 is shown as "1.50
        // Kb", and zero as "0.00 bytes" instead of a blank.
        Add_Disk_Row(films, "Alien", "ALIEN_1", 1536);
        Add_Disk_Row(films, "Heat", "HEAT", 0);
    }
    void cleanupTestCase() {
        Close_Lng_File();
        Close_Catalogue();
        // Dialogs is a member of this object, so the program must let go of the pointer before the
        // object is destroyed.
        Set_User_Dialogs(nullptr);
    }
    // Runs before each test, so each one starts with file names and messages handled by the hooks
    // instead of real dialogs.
    void init() { Dialog_Hooks::Enable(true); }

    void report_lines_save_and_keep_between_openings() {
        TReports& w = Reports_Window();
        QVERIFY(w.Group_CB->isChecked() && w.Disk_CB->isChecked());
        QVERIFY(!w.VolumeLabel_CB->isChecked() && !w.Disk_Size_CB->isChecked());
        w.show();
        Click(w.Do_B);
        const QString title = "Report generated at " + Today() + " by Zavrin (Zavrin disk cataloguer, 2026)";
        // Each column is as wide as its longest cell: "Common" makes the first 6 wide, so "Group"
        // and "Films" get one space, and "Alien" makes the second 5 wide. Groups without disks,
        // Common and Music, still get a row with a blank disk cell.
        QCOMPARE(w.Memo->toPlainText().split('\n'),
                 QStringList({title, "", " | Group  | Disk ", " | Common |      ", " | Films  | Alien",
                              " | Films  | Heat ", " | Music  |      "}));

        // With the group column off, the rows that stood only for empty groups disappear, leaving
        // the two disks.
        Click(w.Group_CB);
        Click(w.Disk_Size_CB);
        Click(w.Do_B);
        // mid(2) skips the title and the blank line after it. "0.00 bytes" sets the last column to
        // 10 characters, so "Disk size" is padded by one and "1.50 Kb" by three.
        QCOMPARE(w.Memo->toPlainText().split('\n').mid(2),
                 QStringList({" | Disk  | Disk size ", " | Alien | 1.50 Kb   ", " | Heat  | 0.00 bytes"}));

        // Saved as UTF-8 with CR LF.
        const QString file = Dir->filePath("out.txt");
        // The queued name answers the next save dialog, so it has to be queued before the click.
        Dialog_Hooks::Queue_File_Name(file);
        Click(w.Save_B);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QVERIFY(bytes.endsWith(" | Heat  | 0.00 bytes\r\n"));
        // Title, blank line, header and two rows make five lines, the last one ended as well. The
        // equal count of bare LF below proves that no line ends without its CR.
        QCOMPARE(bytes.count("\r\n"), 5);
        QCOMPARE(bytes.count('\n'), 5);

        // Cancel writes nothing; an unwritable place is reported and the report stays.
        Dialog_Hooks::Queue_File_Name("");
        Click(w.Save_B);
        Dialog_Hooks::Queue_File_Name(Dir->filePath("no/such/folder/r.txt"));
        Click(w.Save_B);
        // One error after both attempts: the cancelled save must not add one of its own.
        QCOMPARE(Dialog_Hooks::Shown_Errors().size(), 1);
        QVERIFY(Dialog_Hooks::Shown_Errors()[0].contains("no/such/folder/r.txt"));

        // Never smaller than its smallest size, however it is dragged.
        w.resize(100, 80);
        QVERIFY(w.width() >= 400 && w.height() >= 300);

        w.hide();
        TReports& again = Reports_Window();
        // Hiding does not destroy the window, so the accessor gives back the same object with its
        // ticks and its text.
        QCOMPARE(&again, &w);
        QVERIFY(!again.Group_CB->isChecked() && again.Disk_Size_CB->isChecked());
        QVERIFY(again.Memo->toPlainText().contains("Alien | 1.50 Kb"));
    }

    // The real save dialog: the user types a name without its extension, and the file that would
    // be replaced is the one with ".txt" added. The question comes before anything is written.
    void saving_over_an_existing_report_asks_first() {
        TReports& w = Reports_Window();
        w.show();
        Click(w.Do_B);
        const QString existing = Dir->filePath("myreport.txt");
        {
            QFile old(existing);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old report");
        }
        // The hooks would answer in place of the save dialog, and the overwrite question belongs
        // to the real one.
        Dialog_Hooks::Enable(false);
        QString question;
        // Queued before the click on Save_B, because that click does not return while the dialog
        // is open. The zero timer fires inside the dialog's own event loop and plays the user
        // there.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Makes the bare name typed below resolve to the folder that holds the existing
            // report.
            dialog->setDirectory(Dir->path());
            // The name box is found by the object name that Qt's own, non-native file dialog gives
            // it.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->clear();
            QTest::keyClicks(name, "myreport");
            // Answer "No" to the question the dialog asks, then leave the dialog.
            QTimer::singleShot(0, [&] {
                // Runs in the loop of the message box that the Return key opens, so it must be
                // queued before that key is sent. If no question appears, the text stays empty and
                // the check after the dialog fails.
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    question = box->text();
                    box->button(QMessageBox::No)->click();
                }
            });
            QTest::keyClick(name, Qt::Key_Return);
            // Answering "No" leaves the file dialog open; rejecting it lets the click on Save_B
            // return.
            dialog->reject();
        });
        Click(w.Save_B);
        Dialog_Hooks::Enable(true);
        QVERIFY2(question.contains("myreport.txt"), qPrintable(question));
        QFile kept(existing);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The refusal must leave the old file whole, neither emptied nor partly written.
        QCOMPARE(kept.readAll(), QByteArray("old report"));
        w.hide();
    }

    // The first opening after the start already fits every value whole.
    void file_properties_fit_their_values_on_the_first_opening() {
        TFile_Info_Rec rec;
        rec.Valid = true;
        rec.Name = "Annual report of the photo club 2026.pdf";
        rec.Size = "1,234,567 bytes";
        rec.Date = "16/12/2026 10:30";
        rec.Type = "PDF document";
        rec.Path = "Documents/Club/Reports";
        rec.Disk_Name = "Backup DVD 14";
        QStringList cut;
        // The handler is set up before the window opens. It measures the fields while they are on
        // screen and then accepts the window, so that the call below can return.
        test::When_Shown<TFile_Property>([&](TFile_Property& p) {
            // A field is cut when it is narrower than its text. Each one is noted as its text with
            // both widths, such as "name 180<240", so that a failure names all the fields at once.
            for (TInfo_Field* f : {p.File_E, p.Size_E, p.Date_E, p.File_Type_E, p.Path_E, p.Disk_E})
                if (f->width() < f->Text_Width())
                    cut << QString("%1 %2<%3").arg(f->text()).arg(f->width()).arg(f->Text_Width());
            p.accept();
        });
        File_Property().Show_File_Properties(rec, "File");
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    }

    void f1_opens_the_help_of_the_window_in_use() {
        TAdd_Disk& add = Add_Disk_Dialog();
        add.show();
        QVERIFY(QTest::qWaitForWindowExposed(&add));
        // The key goes to an edit box inside the frame, not to the dialog, so the help has to be
        // found from a nested control.
        QTest::keyClick(add.Frame->Disk_Name_E, Qt::Key_F1);
        THelp_Window* help = nullptr;
        // The help window has a parent and is still a window of its own, so it appears among the
        // top-level widgets.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* h = qobject_cast<THelp_Window*>(top)) help = h;
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->Browser->source().fileName(), QString("adding.html"));
        QCOMPARE(help->parentWidget(), &add); // usable above the dialog
        add.hide();

        TMainForm_CD main;
        main.Help_A->trigger();
        // The pointer found earlier still serves: the main window's command moves the same help
        // window to the index instead of opening a second one.
        QCOMPARE(help->Browser->source().fileName(), QString("index.html"));
        // A context can lead to a place within a page. The mapping is checked directly because
        // fileName() on the browser's address leaves out the part after "#".
        QCOMPARE(Help_Page_For_Context(40), QString("adding.html#properties"));
        QCOMPARE(Help_Page_For_Context(60), QString("report.html"));

        // Back, forward and find work on the pages.
        help->Show_Context(60);
        // The history now holds index.html followed by report.html, so Back must give the index
        // and Forward the report page again.
        Click(help->Back_B);
        QCOMPARE(help->Browser->source().fileName(), QString("index.html"));
        Click(help->Forward_B);
        QCOMPARE(help->Browser->source().fileName(), QString("report.html"));
        QTest::keyClicks(help->Find_E, "cdreport");
        QTest::keyClick(help->Find_E, Qt::Key_Return);
        // The browser selects what it finds, so the selected text shows that the search succeeded.
        QCOMPARE(help->Browser->textCursor().selectedText(), QString("cdreport"));
        help->close();
    }

    void missing_help_shows_a_message() {
        QTemporaryDir empty;
        // An empty program folder has no help pages, so the window has to show its message instead
        // of a page.
        Init_Program_Folders(empty.path().toStdString());
        THelp_Window& help = Show_Help(30);
        QVERIFY(help.Browser->toPlainText().contains("The help is not installed"));
        // Put back at once: the tests that follow load language files from the real program
        // folder.
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        help.close();
    }

    void about_opens_on_its_first_tab_and_hides_empty_links() {
        TAbout& about = About_Window();
        // The window is left on another tab on purpose; only then does tab 0 at the opening prove
        // that Show_About resets it.
        about.Pages->setCurrentIndex(1);
        test::When_Shown<TAbout>([](TAbout& a) {
            QCOMPARE(a.Pages->currentIndex(), 0);
            QVERIFY(!a.Home_Page_L->isVisible()); // no settings file: no address
            // A widget on a tab that is not in front is never visible, so the check below means
            // something only after its own tab has been brought forward.
            a.Pages->setCurrentIndex(1);
            QVERIFY(!a.Feel_Free_L->isVisible()); // and no invitation to write to nobody
            a.Pages->setCurrentIndex(0);
            QVERIFY(a.Version_L->text().startsWith("Version "));
            QVERIFY(a.Logo_Image->pixmap().width() > 0);
            // Leaves the last tab in front when OK closes the window, so the second opening has to
            // go back to the first tab again.
            a.Pages->setCurrentIndex(2);
            Click(a.OK_B);
        });
        about.Show_About();
        test::When_Shown<TAbout>([](TAbout& a) {
            QCOMPARE(a.Pages->currentIndex(), 0);
            a.accept();
        });
        about.Show_About();

        // In the user's language, the version still the build's; back in English with no file.
        Open_Lng_File(ZAVRIN_BIN_DIR "/lng/Deutsch.lng");
        Apply_Language_To_Windows();
        // Prepare comes after the language has been applied, so that the version line is checked
        // as it stands once both have written their texts.
        about.Prepare();
        QCOMPARE(about.windowTitle(), QString("Über Zavrin"));
        QCOMPARE(about.Pages->tabText(1), QString("Kontakt"));
        QCOMPARE(about.Version_L->text(), QString("Version ") + App_Version);
        Close_Lng_File();
        // Closing the file alone does not change the windows; applying the language with no file
        // open brings the English texts back.
        Apply_Language_To_Windows();
        about.Prepare();
        QCOMPARE(about.windowTitle(), QString("About Zavrin"));
        QCOMPARE(about.Pages->tabText(2), QString("Licences"));
        QCOMPARE(about.Version_L->text(), QString("Version ") + App_Version);
    }

    // Every name a language file may give is one of its window's controls, so a translation
    // reaches it; and every caption a window shows has a name there (or comes from the message
    // table), so none stays English.
    void the_names_of_the_language_files_are_the_controls_names() {
        // The main window is a local object with no accessor, which is why it is matched by hand
        // below and is not in the list.
        TMainForm_CD main;
        QList<QWidget*> windows = {&Add_Disk_Dialog(), &Reports_Window(),     &Edit_Disk_Dialog(),
                                   &File_Property(),   &Insert_Disk_Dialog(), &Select_CDDrive(),
                                   &About_Window()};
        QStringList missing;
        for (const TLng_Section& s : Lng_Caption_Sections()) {
            const QString section = QString::fromLatin1(s.Section);
            QWidget* owner = nullptr;
            // A section normally carries the object name of its window. The three cases below are
            // the main window and two panes that sit inside other windows.
            for (QWidget* w : windows)
                if (w->objectName() == section) owner = w;
            if (section == "MainForm_CD") owner = &main;
            if (section == "Find_Params") owner = main.Search_Pane();
            if (section == "Disks_Attr_Frame") owner = Add_Disk_Dialog().Frame;
            if (!owner) {
                missing << section + " has no window";
                continue;
            }
            QSet<QString> names;
            for (const char* name : s.Names) {
                const QString n = QString::fromLatin1(name);
                names << n;
                // The section's own name is allowed without a child of that name, since it stands
                // for the window's caption, as in "Reports.Caption".
                if (n != section && !owner->findChild<QObject*>(n))
                    missing << section + "." + n + " has no control";
            }
            if (section == "MainForm_CD") continue; // its commands and menus: the test above
            // The reverse direction: from each control that shows text back to the names in the
            // section.
            for (QWidget* w : owner->findChildren<QWidget*>()) {
                // The frame inside the disk dialogs answers to its own section.
                if (section != "Disks_Attr_Frame" && owner->findChild<QWidget*>("Disks_Attr_Frame") &&
                    owner->findChild<QWidget*>("Disks_Attr_Frame")->isAncestorOf(w))
                    continue;
                // Stays empty for a picture label and for controls that are not labels, buttons or
                // group boxes, and is then skipped below. Check boxes count as buttons here.
                QString caption;
                if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull())
                    caption = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(w))
                    caption = button->text();
                else if (auto* group = qobject_cast<QGroupBox*>(w))
                    caption = group->title();
                // Blank captions and "..." have nothing to translate, and lng_runtime exempts the
                // controls that carry it. A control without that property reads as false and is
                // checked.
                if (caption.trimmed().isEmpty() || caption == "..." || w->property("lng_runtime").toBool())
                    continue;
                if (!names.contains(w->objectName()))
                    missing << section + ": \"" + caption + "\" (" + w->objectName() + ") has no name there";
            }
        }
        // Mismatches are gathered through all the sections and reported together, one to a line,
        // so a single run shows every name to mend.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    void selecting_a_shipped_language_applies_it_and_remembers_it() {
        QTemporaryDir dir;
        // The chosen language is written to the settings, so they are opened in a temporary folder
        // of this test.
        Open_Settings(dir.filePath("zavrin.ini").toStdString());
        TMainForm_CD main;
        // The shipped files are listed by their language, beside the program's own English.
        QStringList listed;
        test::When_Shown<TSelect_Language>([&](TSelect_Language& chooser) {
            for (int i = 0; i < chooser.Language_List->count(); ++i)
                listed << chooser.Language_List->item(i)->text();
            chooser.reject();
        });
        main.Selectlanguage_Item->trigger();
        QCOMPARE(listed, QStringList({"English (built in)", "Deutsch", "Русский"}));
        // Prepares the answer for the next chooser, so it must come before the command that opens
        // it.
        test::Choose_Language("Русский");
        main.Selectlanguage_Item->trigger();
        // The message is already in Russian, so the new language has to be in force before success
        // is reported.
        QCOMPARE(Dialog_Hooks::Shown_Infos(), QStringList({"Интерфейс \"Русский\" успешно загружен"}));
        QCOMPARE(main.Search_A->text(), QString("П&оиск"));
        QCOMPARE(main.Search_Pane()->Start_B->text(), QString("&Начать"));
        // Qt's own buttons speak it too.
        {
            QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
            // Only part of the text is compared, because the button may also carry an "&" for its
            // shortcut.
            QVERIFY2(box.button(QMessageBox::No)->text().contains("Нет"),
                     qPrintable(box.button(QMessageBox::No)->text()));
        }
        // What the pane composed itself speaks the new language too, not half the old one.
        main.Search_Pane()->FileName_Combo->setEditText("readme");
        // This title is put together from a pattern, the typed text and the group's name, so both
        // the pattern and the "all groups" entry must have been translated.
        QCOMPARE(main.Search_Pane()->Search_for_Title->text(), QString("Поиск: \"readme\" в Все группы"));
        QCOMPARE(Reports_Window().Do_B->text(), QString("&Создать отчёт"));
        QCOMPARE(QString::fromStdString(Read_Lng_File()), QString("lng/Russian.lng"));
        QCOMPARE(QString::fromStdString(Read_Language()), QString("Русский"));
        QCOMPARE(main.findChild<QLabel*>("Quick_Info_L")->text(), QString("Краткие сведения"));
        QCOMPARE(main.findChild<QPushButton*>("Empty_Hint_B")->text(), QString("&Добавить диск..."));
        // Column headings come from the model, not from a named control, and so need a check of
        // their own.
        QCOMPARE(main.File_List()->Detail_View()->model()->headerData(0, Qt::Horizontal).toString(),
                 QString("Имя"));

        // And back to English at once, from the chooser, where the language in use is the one
        // marked: every text the file had changed, Qt's included.
        QString marked;
        test::When_Shown<TSelect_Language>([&](TSelect_Language& chooser) {
            marked = chooser.Language_List->currentItem()->text();
            chooser.reject();
        });
        main.Selectlanguage_Item->trigger();
        QCOMPARE(marked, QString("Русский"));
        // The built-in entry is matched by its Russian wording here, where the first list had
        // "English (built in)".
        test::Choose_Language("English (встроенный)"); // the way back reads in the language in use
        main.Selectlanguage_Item->trigger();
        QVERIFY(!Lng_File_Open());
        QCOMPARE(main.Search_A->text(), QString("&Search"));
        QCOMPARE(main.Search_Pane()->Start_B->text(), QString("&Start"));
        QCOMPARE(Reports_Window().Do_B->text(), QString("Create &report"));
        QCOMPARE(main.Selectlanguage_Item->text(), QString("Select &language"));
        QCOMPARE(main.findChild<QLabel*>("Quick_Info_L")->text(), QString("Quick Info"));
        QCOMPARE(main.findChild<QPushButton*>("Empty_Hint_B")->text(), QString("&Add disk..."));
        QCOMPARE(main.File_List()->Detail_View()->model()->headerData(0, Qt::Horizontal).toString(),
                 QString("Name"));
        {
            QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
            // The exact English text proves that Qt's own translation has been taken out again,
            // not just the program's.
            QCOMPARE(box.button(QMessageBox::No)->text(), QString("&No"));
        }
        // The built-in English has no file, so the remembered file name is cleared and a later
        // start would not load Russian again.
        QCOMPARE(QString::fromStdString(Read_Lng_File()), QString());
        // Closed while the temporary folder that holds the settings file still exists.
        Close_Settings();
    }

    void a_language_file_reaches_the_dialogs_and_the_search_pane() {
        QTemporaryDir dir;
        const QString file = dir.filePath("t.lng");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Each entry is control, property and text under its window's section. The doubled
        // backslash puts a literal \n in the file, which parts the items of a combo box:
        // "mindestens\nhoechstens" becomes two entries.
        out.write(
            "[Info]\nLanguage=T\n"
            "[Reports]\nReports.Caption=Berichte\nDo_B.Caption=Erstellen\nDo_B.Hint=Bericht bauen\n"
            "Param_GroupBox.Caption=Spalten\nGroup_CB.Hint=nur Hinweis\n"
            "[Disks_Attr_Frame]\nMain_P.Caption=Diskeigenschaften\n"
            "[Find_Params]\nStart_B.Caption=Los\nFile_Size_Condition_CB.Caption=mindestens\\nhoechstens\n");
        // Flushes the text to disk before the program opens the same file by name.
        out.close();
        TReports& r = Reports_Window();
        // Taken before the file is applied, to compare with a control the file does not name.
        const QString disk_caption = r.Disk_CB->text();
        Open_Lng_File(file.toStdString());
        TMainForm_CD main;
        // One call on the main window also reaches the report window, the disk dialog's frame and
        // the search pane, as the checks below show.
        main.Apply_Language();
        QCOMPARE(r.windowTitle(), QString("Berichte"));
        QCOMPARE(r.Do_B->text(), QString("Erstellen"));
        QCOMPARE(r.Do_B->toolTip(), QString("Bericht bauen"));
        QCOMPARE(r.Param_GroupBox->title(), QString("Spalten"));
        QCOMPARE(r.Group_CB->text(), QString());   // a lone hint empties the caption
        QCOMPARE(r.Disk_CB->text(), disk_caption); // not named: keeps its text
        QCOMPARE(Add_Disk_Dialog().Frame->Main_P->title(), QString("Diskeigenschaften"));
        QCOMPARE(main.Search_Pane()->Start_B->text(), QString("Los"));
        // The translated items replace the old ones instead of being added to them, and keep their
        // order.
        QCOMPARE(main.Search_Pane()->File_Size_Condition_CB->count(), 2);
        QCOMPARE(main.Search_Pane()->File_Size_Condition_CB->itemText(1), QString("hoechstens"));
        // The language is not applied again here, so the windows keep these texts; after this test
        // only cleanupTestCase runs.
        Close_Lng_File();
    }
};

QTEST_MAIN(TReport_Help_Test)
#include "test_report_help.moc"
