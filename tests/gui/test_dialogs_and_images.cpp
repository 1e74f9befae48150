// Test hooks of the dialogs, and the pictures that the program loads from its Ico folder.

#include "app/U_CD_Const.h"

#include "U_CD_Gui_Dialogs.h"
#include "U_CD_Screen.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace zavrin;

// The tests put questions to the dialog functions, answering them from queues in Dialog_Hooks or
// by clicking a real box, and load the program's pictures to check their names, pixel sizes and
// colours. The Dialogs member is installed once for the whole run, and init() turns the hooks on
// again before each test. The application's palette and icon theme are shared by the tests, so the
// ones that change them put them back for those that follow.
class TDialogs_Images_Test : public QObject {
    Q_OBJECT
    TGui_User_Dialogs Dialogs;

private slots:
    void initTestCase() {
        Init_Program_Folders(ZAVRIN_BIN_DIR);
        Set_User_Dialogs(&Dialogs);
    }
    // Detaches the member before the test object, and Dialogs with it, is destroyed.
    void cleanupTestCase() { Set_User_Dialogs(nullptr); }
    void init() { Dialog_Hooks::Enable(true); }

    // A box whose title is longer than its text is wide enough to show the whole title.
    void message_boxes_fit_their_title() {
        Dialog_Hooks::Enable(false);
        const QString title = "Delete the group and every disk it holds from the catalogue";
        int box_width = 0, title_width = 0;
        // Queued before the modal call, the timer fires inside the box's own event loop, as
        // Confirm_Box returns only once it is answered. That also keeps the captured locals alive
        // while the lambda runs.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Bold text is usually the wider, so the box has to leave room for a title bar
                // that draws its title bold.
                QFont bold = box->font();
                bold.setBold(true);
                title_width = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
                box_width = box->width();
                // Ends the box's loop with No, which is the false expected from Confirm_Box. Both
                // widths must be read before this click.
                box->button(QMessageBox::No)->click();
            }
        });
        QVERIFY(!Confirm_Box("Yes?", title.toStdString(), false));
        Dialog_Hooks::Enable(true);
        // Still 0 if the timer met no active message box, which tells a box never measured from
        // one too narrow.
        QVERIFY(title_width > 0);
        QVERIFY2(box_width > title_width, qPrintable(QString("%1 <= %2").arg(box_width).arg(title_width)));
    }

    void hooks_answer_in_order_without_showing() {
        Dialog_Hooks::Queue_Confirm(true);
        Dialog_Hooks::Queue_Confirm(false);
        Dialog_Hooks::Queue_Input(QString("New group"));
        Dialog_Hooks::Queue_Input(std::nullopt);
        Dialog_Hooks::Queue_File_Name("/tmp/a.kva");
        // In both confirmations the last argument is the opposite of the queued answer, so the
        // result can only have come from the queue.
        QVERIFY(Confirm_Box("Delete?", "", false));
        QVERIFY(!Confirm_Box("Really?", "", true));
        QCOMPARE(Input_Box("Zavrin", "Group name", ""), std::optional<std::string>("New group"));
        // A queued nullopt stands for Cancel: the initial text "x" must not come back as if it had
        // been accepted.
        QCOMPARE(Input_Box("Zavrin", "Other name", "x"), std::nullopt);
        QCOMPARE(Ask_Save_File_Name(nullptr, "", "", "", "kva"), QString("/tmp/a.kva"));
        Show_Info("Ok");
        Show_Error("Disk not found");
        // Confirmations and input prompts share one list in the order asked. The input's title
        // "Zavrin" and the request for a file name don't enter it.
        QCOMPARE(Dialog_Hooks::Asked_Questions(),
                 QStringList({"Delete?", "Really?", "Group name", "Other name"}));
        QCOMPARE(Dialog_Hooks::Shown_Infos(), QStringList({"Ok"}));
        QCOMPARE(Dialog_Hooks::Shown_Errors(), QStringList({"Disk not found"}));
        QCOMPARE(Dialog_Hooks::Unanswered(), 0);

        // A question nobody queued an answer for is answered No / Cancel and counted.
        QVERIFY(!Confirm_Box("Unexpected?", "", true));
        // Cancel is an empty string here, where Input_Box has nullopt. With the confirmation above
        // it makes the two unanswered questions counted below.
        QCOMPARE(Ask_Folder(nullptr, "", ""), QString());
        QCOMPARE(Dialog_Hooks::Unanswered(), 2);
    }

    void every_named_icon_file_exists_with_its_size() {
        for (int index = 0; index < Icon_Count; ++index) {
            for (int variant = 0; variant <= 3; ++variant) {
                const QString file = Icon_Path(index, variant);
                const QImage image(file);
                // Checked before the size, so that a missing file is reported by its path.
                QVERIFY2(!image.isNull(), qPrintable(file));
                // From index 21 on, every variant is 16 pixels. Below that, variants 0 and 1 are
                // 32, 2 is 24 and 3 is 16: index 3 with variant 3 gives 16, and so does index 22
                // with variant 1.
                const int expected = index >= 21 ? 16 : variant <= 1 ? 32 : variant == 2 ? 24 : 16;
                QCOMPARE(image.size(), QSize(expected, expected));
            }
        }
        // The variant counts from 0 and the number in the file name from 1, so variant 3 ends in
        // 4. Index 22 has a name without a number.
        QCOMPARE(QFileInfo(Icon_Path(3, 3)).fileName(), QString("ADD DISC4.ico"));
        QCOMPARE(QFileInfo(Icon_Path(1, 2)).fileName(), QString("SEARCH3.ico"));
        QCOMPARE(QFileInfo(Icon_Path(22, 1)).fileName(), QString("Sort_Order_Ascend.ico"));
        QVERIFY(!QImage(QString::fromStdString(Logo_File_Name())).isNull());
        QVERIFY(QFileInfo::exists(QString::fromStdString(Ico_Path) + "LICENSE-breeze.txt"));
    }

    void tool_images_carry_both_toolbar_sizes() {
        const QVector<QIcon> tools = Load_Tool_Images();
        QCOMPARE(tools.size(), Tool_Image_Count);
        for (const QIcon& icon : tools)
            for (int px : {16, 24, 32, 48}) // 32 and 48: at a device pixel ratio of 2
                QVERIFY(icon.availableSizes().contains(QSize(px, px)));
    }

    void fixed_image_lists_have_their_sizes() {
        const struct {
            QVector<QIcon> list;
            int count, px;
        } lists[] = {{Load_Info_Images(), 3, 32},
                     {Load_File_List_Images(16), 5, 16},
                     {Load_File_List_Images(32), 5, 32},
                     {Load_Kind_Images(), 6, 16}};
        for (const auto& l : lists) {
            QCOMPARE(l.list.size(), l.count);
            for (int i = 0; i < l.list.size(); ++i) {
                const QList<QSize> sizes = l.list[i].availableSizes();
                QVERIFY(sizes.contains(QSize(l.px, l.px)));
                // Drawn anew for twice the pixels, not a small bitmap scaled up; only the empty
                // sort mark of the file list has no drawing.
                const bool empty_sort_mark = l.count == 5 && i == 2;
                // A count of 5 picks out the two file lists, so picture 2 of the other lists must
                // still have its double size.
                if (!empty_sort_mark) QVERIFY(sizes.contains(QSize(2 * l.px, 2 * l.px)));
            }
        }
    }

    // Breeze draws its action pictures in one text colour; they take the palette's, so the toolbar
    // stays readable on a dark palette. The picture for a device pixel ratio of 2 has twice the pixels.
    void pictures_take_the_palette_colours_at_every_pixel_ratio() {
        // Mean lightness of the drawn pixels.
        auto lightness = [](const QPixmap& pixmap) {
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            double sum = 0, weight = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Weighting by opacity keeps the transparent background out of the mean. A
                    // half-transparent pixel of lightness 200 adds 100 to the sum and 0.5 to the
                    // weight, which is still a mean of 200.
                    sum += c.lightness() * c.alphaF();
                    weight += c.alphaF();
                }
            return weight > 0 ? sum / weight : -1.0;
        };
        const QPalette light = QGuiApplication::palette();
        for (const bool dark : {false, true}) {
            if (dark) Use_Dark_Fusion_Palette();
            // Loaded anew in each pass, after the palette is set, because the pictures take their
            // colours from it.
            const QIcon search = Load_Tool_Images()[ti_Search];
            for (const qreal ratio : {1.0, 2.0}) {
                const QPixmap pixmap = search.pixmap(QSize(16, 16), ratio);
                // The size of a pixmap is in device pixels: 16 at a ratio of 2 is 32.
                QCOMPARE(pixmap.size(), QSize(16, 16) * ratio);
                const double l = lightness(pixmap);
                // Lightness runs from 0 to 255. The gap between 80 and 180 keeps a middling grey
                // from passing under either palette.
                QVERIFY2(dark ? l > 180 : l < 80, qPrintable(QString("lightness %1").arg(l)));
            }
        }
        QApplication::setPalette(light);
    }

    void icon_theme_is_selected_when_none_is_reported() {
        // Qt falls back to the name "hicolor" when the platform gives none, so both it and an
        // empty name count as no theme.
        if (QIcon::themeName() != "hicolor" && !QIcon::themeName().isEmpty())
            QSKIP("the platform reports an icon theme");
        Setup_Icon_Theme();
        if (QIcon::themeName() != "breeze") QSKIP("Breeze icon theme not installed");
        QVERIFY(!QIcon::fromTheme("text-plain").isNull());
        QVERIFY(!QIcon::fromTheme("folder").pixmap(32, 32).isNull());

        // On a dark palette, Breeze's dark variant, whose action pictures are drawn light.
        const QPalette light = QGuiApplication::palette();
        Use_Dark_Fusion_Palette();
        // Back to the state of no reported theme, so that the second call has to choose again
        // under the dark palette.
        QIcon::setThemeName("hicolor");
        Setup_Icon_Theme();
        // Kept and compared only after the palette and theme are restored, since a failing
        // QCOMPARE returns at once.
        const QString dark_theme = QIcon::themeName();
        QApplication::setPalette(light);
        QIcon::setThemeName("breeze");
        QCOMPARE(dark_theme, QString("breeze-dark"));
    }
};

QTEST_MAIN(TDialogs_Images_Test)
#include "test_dialogs_and_images.moc"
