#pragma once
// Helpers shared by the GUI tests.

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"

#include "U_CD_Index_Update.h"
#include "U_CD_Select_Language.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace zavrin::test {

// A settings file and an empty catalogue folder of one test's own, in dir.
inline bool Use_Temporary_Catalogue(const QTemporaryDir& dir) {
    Open_Settings(dir.filePath("zavrin.ini").toStdString());
    Wait_For_Index_Updates(); // the last test's disks are indexed in its folder
    Set_DB_Path(dir.filePath("DB").toStdString() + "/");
    return Ensure_DB_Folder();
}

// Runs act on the first visible modal widget of type T, from the event loop of its exec.
// The timer deletes itself once it has acted.
template <class T> QTimer* When_Shown(std::function<void(T&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(*w);
    });
    timer->start();
    return timer;
}

// Answers the next language chooser as a user does: clicks the row that shows `language` and OK,
// or, with no language given, "Other file..." (the file dialog's hook gives the file).
inline QTimer* Choose_Language(const QString& language = {}) {
    return When_Shown<TSelect_Language>([language](TSelect_Language& chooser) {
        if (language.isEmpty()) {
            QTest::mouseClick(chooser.Other_B, Qt::LeftButton);
            return;
        }
        const QList<QListWidgetItem*> rows = chooser.Language_List->findItems(language, Qt::MatchExactly);
        if (rows.size() != 1) {
            chooser.reject();
            return;
        }
        QWidget* list = chooser.Language_List->viewport();
        QTest::mouseClick(list, Qt::LeftButton, {}, chooser.Language_List->visualItemRect(rows[0]).center());
        QTest::mouseClick(chooser.Buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
}

// Saves a picture of a window for the documentation. On a real X server under a window manager
// it is the screen where the window stands, frame included, as a user sees it; offscreen the
// window draws itself. ZAVRIN_SHOT_SUFFIX goes before ".png" (pictures at another font size).
inline bool Save_Window_Picture(QWidget& window, const QString& dir, const QString& name) {
    const QString file = dir + "/" + name + qEnvironmentVariable("ZAVRIN_SHOT_SUFFIX") + ".png";
    if (QGuiApplication::platformName() == "offscreen" || !window.screen()) return window.grab().save(file);
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    QTest::qWait(600); // the window manager frames and places it
    const QRect frame = window.frameGeometry();
    return window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(file);
}

} // namespace zavrin::test
