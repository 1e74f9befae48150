// Every dialog and pane in layouts: with long captions from a language file and the application font
// at 1.5 times its size no caption, title or value is cut, and nothing lies outside its parent.
// ctest runs this program a second time at a device pixel ratio of 2.

#include "app/U_CD_Const.h"
#include "app/U_CD_Interface.h"
#include "app/U_CD_Lng_Check.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include "Gui_Test_Support.h"
#include "U_CD_About.h"
#include "U_CD_Add_Disk.h"
#include "U_CD_Add_Disk_Progress.h"
#include "U_CD_Disks_Attr.h"
#include "U_CD_Edit_Disk.h"
#include "U_CD_File_Property.h"
#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Info_Field.h"
#include "U_CD_Insert_Disk_Dialog.h"
#include "U_CD_Language.h"
#include "U_CD_Quick_Info_Panel.h"
#include "U_CD_Reports.h"
#include "U_CD_Search_Pane.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

using namespace zavrin;

namespace {

// Clipped measures the visible widgets of a window against their parent's area, the size their
// caption asks for and the width of their value, and lists what does not fit; the tests expect an
// empty list. initTestCase enlarges the application font and writes the long language file before
// any window is built. For_Each_Language then opens one language file at a time and calls a check
// that builds its own windows, puts the captions in with Apply_Form_Language and fills in long
// values. A window has to be shown and its layout run before it is measured, which is the work of
// Show_And_Settle.
QString Name_Of(const QWidget* w) {
    QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (auto* label = qobject_cast<const QLabel*>(w)) name += " \"" + label->text() + "\"";
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) name += " \"" + button->text() + "\"";
    return name;
}

// Inside a scroll area a child may be larger than what shows; the area scrolls to it.
bool In_Scroll_Area(const QWidget* w) {
    // The walk starts at the parent, so a viewport does not count as lying inside its own area; an
    // inner widget counts at any depth below the viewport.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
            area && area->viewport() == p)
            return true;
    return false;
}

// What a user would see cut in a shown window: captions narrower or lower than their text, values
// narrower than their text (while the text fits the field's limit), children outside their parent.
QStringList Clipped(const QWidget* root) {
    QStringList found;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show along with the root, so pages behind
        // another tab and hidden fields are passed over. Windows of their own have no place inside
        // the parent to check.
        if (w->isWindow() || !w->isVisibleTo(root)) continue;
        // Direct children of a scroll area, such as its viewport and scroll bars, are placed by
        // the area itself and are left out of the position check, as is everything that scrolls.
        const QWidget* parent = w->parentWidget();
        if (!In_Scroll_Area(w) && !qobject_cast<const QAbstractScrollArea*>(parent) &&
            !parent->rect().contains(w->geometry()))
            found << Name_Of(w) + " lies outside " + Name_Of(parent);
        bool caption = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w);
        // A label counts as a caption only when its text stands unwrapped: a wrapped label may
        // well be narrower than its text, and a picture or an empty label has no text to cut.
        if (auto* label = qobject_cast<const QLabel*>(w))
            caption = !label->wordWrap() && label->pixmap().isNull() && !label->text().isEmpty();
        // The hint follows from the widget's present font and text, so the enlarged font and the
        // long captions raise the need without any numbers kept here.
        const QSize need = w->minimumSizeHint();
        if (caption && (w->width() < need.width() || w->height() < need.height()))
            found << QString("%1 is %2x%3, needs %4x%5")
                         .arg(Name_Of(w))
                         .arg(w->width())
                         .arg(w->height())
                         .arg(need.width())
                         .arg(need.height());
        if (auto* field = qobject_cast<const TInfo_Field*>(w)) {
            // A field has to show its whole text, but no more than its preferred width. With a
            // preferred width of 200, a text of 120 needs 120, while a text of 300 needs 200 and
            // may be cut beyond that.
            const int whole = std::min(field->Text_Width(), field->sizeHint().width());
            if (w->width() < whole)
                found << QString("%1 \"%2\" is %3 wide, needs %4")
                             .arg(Name_Of(w), field->text())
                             .arg(w->width())
                             .arg(whole);
        }
    }
    return found;
}

// A language file that gives every caption of every dialog a long text.
void Write_Long_Language(const QString& file) {
    std::ofstream out(file.toStdString(), std::ios::binary);
    out << "[Info]\nLanguage=Long\n";
    // The names come from the program's own list of captions, so a caption added to that list is
    // tested without a change here.
    for (const TLng_Section& s : Lng_Caption_Sections()) {
        out << "[" << s.Section << "]\n";
        for (const char* name : s.Names) {
            // Labels that show "-" or a value keep a short text, as real files do.
            if (std::string(name) == "PhysCD_Type_L") continue;
            // The widget's name ends the caption, so the report of a cut text also tells which
            // entry it came from.
            out << name << ".Caption=Überlange Beschriftung " << name << "\n";
        }
    }
}

// Being exposed does not mean that all layout work is done. The round of events afterwards lets
// waiting layout requests run, so that the sizes measured are the final ones.
void Show_And_Settle(QWidget& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
}

} // namespace

class TDialog_Layouts_Test : public QObject {
    Q_OBJECT
    TGui_User_Dialogs Dialogs;
    // One folder serves the whole run: it holds the catalogue that all the tests share and the
    // long language file, whose path is kept in Language.
    QTemporaryDir Dir;
    QString Language;

    // Each window under the test's language: the long captions, then the shipped German file.
    template <class F> void For_Each_Language(F check) {
        for (const QString& file : {Language, QString(ZAVRIN_BIN_DIR) + "/lng/Deutsch.lng"}) {
            // The file before is closed first, so none of its captions remain where the next one
            // has no entry. check runs while the file is open and builds new windows, which
            // therefore carry the captions of this file alone.
            Close_Lng_File();
            Open_Lng_File(file.toStdString());
            check(file);
        }
        Close_Lng_File();
    }

    // Writes long sample values straight into the fields, so no disk has to be catalogued. The
    // captions beside them are left to Apply_Form_Language.
    static void Fill_Frame(TDisks_Attr_Frame& frame) {
        frame.Fill_Groups();
        frame.Volume_Label_E->setText("HOLIDAY_PHOTOS_2003");
        frame.Disk_Name_E->setText("Holiday photos of the whole family, 2003");
        frame.CD_SN_E->setText("3A5C0F12");
        frame.File_System_E->setText("exFAT");
        frame.Loading_Date_E->setText("15/03/2003");
        frame.Used_Size_L->setText("1 234 567 Mb");
        frame.Free_Space_L->setText("12 345 Mb");
        frame.PhysCD_Type_L->setText("USB flash drive");
    }

private slots:
    void initTestCase() {
        // The screen that ctest describes: full HD at the expected pixel ratio.
        QCOMPARE(QApplication::primaryScreen()->geometry().width(), 1920);
        // A ratio of 1 is expected unless the variable says otherwise, so the run at ratio 2 has
        // to set it to 2. When the screen is not as expected, the failure here keeps the tests
        // from running and giving results for the wrong screen. The width above is in
        // device-independent pixels and so is the same at both ratios.
        QCOMPARE(QApplication::primaryScreen()->devicePixelRatio(),
                 qEnvironmentVariable("ZAVRIN_EXPECT_DPR", "1").toDouble());
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
        Dialog_Hooks::Enable(true);
        Set_DB_Path(Dir.filePath("DB").toStdString());
        QDir().mkpath(Dir.filePath("DB"));
        Load_Catalogue();
        // Fill_Groups offers the groups of the catalogue, so this long name has to be there before
        // a frame is filled.
        Append_Group("Familienfotos und Urlaubsbilder");
        Language = Dir.filePath("long.lng");
        Write_Long_Language(Language);
        QFont font = QApplication::font();
        // A font of 10 points becomes one of 15. It is set once, before any window exists, and
        // holds for all the tests.
        font.setPointSizeF(font.pointSizeF() * 1.5);
        QApplication::setFont(font);
    }
    void cleanupTestCase() {
        Close_Lng_File();
        Set_User_Dialogs(nullptr);
        Close_Catalogue();
    }

    void disk_dialogs_show_every_caption_and_value_whole() {
        // A failed check returns from the lambda only, so For_Each_Language still goes on to the
        // next file and closes the last one.
        For_Each_Language([&](const QString& file) {
            TEdit_Disk edit;
            Apply_Form_Language(&edit);
            Fill_Frame(*edit.Frame);
            // The same window is measured in both states, so the second pass also shows whether
            // the layout copes with the info being hidden while the window is open.
            for (bool shown : {true, false}) {
                edit.Frame->Set_Info_Shown(shown);
                Show_And_Settle(edit);
                const QStringList cut = Clipped(&edit);
                QVERIFY2(cut.isEmpty(), qPrintable(file + ": " + cut.join("; ")));
            }
            TAdd_Disk add;
            Apply_Form_Language(&add);
            Fill_Frame(*add.Frame);
            add.Frame->Set_Info_Shown(true);
            // Clipped passes over hidden widgets, so the type and its title are made visible here;
            // otherwise they could go unmeasured.
            add.Frame->PhysCD_Type_L->show();
            add.Frame->PhysCD_Type_Title_L->show();
            Show_And_Settle(add);
            const QStringList cut = Clipped(&add);
            QVERIFY2(cut.isEmpty(), qPrintable(file + ": " + cut.join("; ")));
        });
    }

    void hiding_the_disk_info_gives_its_room_to_the_description() {
        TEdit_Disk edit;
        Fill_Frame(*edit.Frame);
        edit.Frame->Set_Info_Shown(true);
        Show_And_Settle(edit);
        const QSize size = edit.size();
        const QRect info = edit.Frame->Sub_Group->geometry();
        const QRect description = edit.Frame->Descript_P->geometry();
        edit.Frame->Set_Info_Shown(false);
        // The top of the description moves up to where the info began while its bottom stays, so
        // it gains the whole room. The layout runs a moment later, hence the waiting comparison.
        QTRY_COMPARE(edit.Frame->Descript_P->geometry().top(), info.top());
        QCOMPARE(edit.Frame->Descript_P->geometry().bottom(), description.bottom());
        QCOMPARE(edit.size(), size);
        edit.Frame->Set_Info_Shown(true);
        // Showing the info again must restore the exact rectangle from before, so switching back
        // and forth does not make the window or the description creep.
        QTRY_COMPARE(edit.Frame->Descript_P->geometry(), description);
        QCOMPARE(edit.size(), size);
    }

    void properties_pages_show_long_paths_and_titles_whole() {
        For_Each_Language([&](const QString& file) {
            TFile_Property dialog;
            Apply_Form_Language(&dialog);
            TFile_Info_Rec rec;
            rec.Valid = true;
            rec.Name = "Quarterly report of the northern region.pdf";
            rec.Size = "1 234 567 bytes";
            rec.Date = "15/03/2003 12:30";
            rec.Type = "PDF document";
            rec.Path = "Documents/Reports/2003/Northern region/Quarterly";
            rec.Disk_Name = "Office backup of March";
            // Holds the findings of the latest poll: empty as soon as one poll finds nothing cut,
            // otherwise what was still cut after 5 seconds. It is declared outside the callback so
            // that it can be checked after the dialog has closed.
            QStringList cut;
            test::When_Shown<TFile_Property>([&](TFile_Property& f) {
                // The page just swapped in may still wait for its layout to run. The dialog is
                // closed either way, so a failure is reported below instead of blocking the run.
                (void)QTest::qWaitFor([&] { return (cut = Clipped(&f)).isEmpty(); }, 5000);
                f.Ok_B->click();
            });
            dialog.Show_File_Properties(rec, "file:");
            QVERIFY2(cut.isEmpty(), qPrintable(file + ": " + cut.join("; ")));

            // Titles and values are two texts matched line by line, so both need the same number
            // of lines, four here. The size agrees with itself: 13 249 974 108 bytes divided by 2
            // to the power of 30 is 12.34.
            TFolder_Info_Rec folder{"Northern region reports",
                                    "sub folders:\r\nfiles:\r\nsize:\r\nchange date:",
                                    "1 234\r\n56 789\r\n12.34 Gb (13 249 974 108 bytes)\r\n15/03/2003"};
            // The dialog has just shown a file and now changes to its folder page, so this also
            // covers a window that is used again. The first poll overwrites what the file page
            // left in cut.
            test::When_Shown<TFile_Property>([&](TFile_Property& f) {
                // The page just swapped in may still wait for its layout to run. The dialog is
                // closed either way, so a failure is reported below instead of blocking the run.
                (void)QTest::qWaitFor([&] { return (cut = Clipped(&f)).isEmpty(); }, 5000);
                f.Ok_B->click();
            });
            dialog.Show_Folder_Properties(folder, "folder:");
            QVERIFY2(cut.isEmpty(), qPrintable(file + ": " + cut.join("; ")));
        });
    }

    void small_dialogs_and_panes_show_their_captions_whole() {
        For_Each_Language([&](const QString& file) {
            TInsert_Disk_Dialog wait;
            Apply_Form_Language(&wait);
            wait.Set_Drives({"/media/user/A very long volume label/", "/dev/sr0"});
            Show_And_Settle(wait);
            QStringList cut = Clipped(&wait);
            QVERIFY2(cut.isEmpty(), qPrintable(file + ": " + cut.join("; ")));
            // Clipped looks at captions and info fields, not at the text of a combo box, so the
            // long first path is measured here.
            QVERIFY(wait.Path_E->width() >=
                    wait.Path_E->fontMetrics().horizontalAdvance(wait.Path_E->itemText(0)));

            TSearch_Pane pane;
            Apply_Form_Language(&pane);
            // expandedTo takes the larger value in each direction: a hint of 1000 by 400 gives
            // 1000 by 600. The pane thus never starts smaller than it asks for.
            pane.resize(pane.sizeHint().expandedTo({900, 600}));
            Show_And_Settle(pane);
            // Both conditions are switched on before measuring, so that the pane is judged with
            // them in use, and the events that follow let the layout catch up.
            pane.File_Size_Check->setChecked(true);
            pane.Specify_Date_CheckBox->setChecked(true);
            QApplication::processEvents();
            cut = Clipped(&pane);
            QVERIFY2(cut.isEmpty(), qPrintable(file + ": " + cut.join("; ")));

            TQuick_Info_Panel info;
            info.Set_Title("Ausgewählte Gruppe:", "Familienfotos");
            info.Add_Info_Row("Anzahl der Disks:", "12");
            info.Add_Info_Row("Gesamtgröße:", "1.37 Gb");
            // The panel gets exactly the size it asks for, with nothing to spare, so a hint that
            // is too small shows up as a cut text.
            info.resize(info.sizeHint());
            Show_And_Settle(info);
            cut = Clipped(&info);
            QVERIFY2(cut.isEmpty(), qPrintable(file + ": " + cut.join("; ")));

            TReports reports;
            Apply_Form_Language(&reports);
            Show_And_Settle(reports);
            cut = Clipped(&reports);
            QVERIFY2(cut.isEmpty(), qPrintable(file + ": " + cut.join("; ")));
        });

        // From here on no language file is open, so these windows are measured once, with their
        // built-in captions but still in the enlarged font.
        TAdd_Disk_Progress progress;
        progress.Start_Gauge(700'000'000);
        QApplication::processEvents();
        const QStringList cut = Clipped(&progress);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        progress.Close_Progress();

        TAbout about;
        about.Prepare();
        Show_And_Settle(about);
        const QStringList about_cut = Clipped(&about);
        QVERIFY2(about_cut.isEmpty(), qPrintable(about_cut.join("; ")));
    }

    void input_box_is_wide_enough_for_its_caption() {
        const QString caption = "Neue Gruppe für die Sammlung anlegen";
        QInputDialog* box = New_Input_Dialog(nullptr, caption, "Name der Gruppe:", "");
        Show_And_Settle(*box);
        // The caption stands in the window's title bar, which is no child widget and so is out of
        // reach for Clipped. The width of the box is compared with the text instead.
        QVERIFY(box->width() > box->fontMetrics().horizontalAdvance(caption));
        // The box was made without a parent, so nothing else would delete it.
        delete box;
    }
};

QTEST_MAIN(TDialog_Layouts_Test)
#include "test_dialog_layouts.moc"
