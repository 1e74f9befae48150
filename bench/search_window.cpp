// The search pane over a real catalogue, as a user waits for it: the pane is shown, a word is
// searched with Start and then typed one key at a time, and the program prints, tab-separated:
//   search    WORD  hits  first-hits-ms  all-listed-ms  longest-stall-ms
//   select-all      hits  ms           (Ctrl+A and the status line it updates)
//   memory          hits  hit-text-bytes  heap-growth-bytes  resident-growth-bytes
// (the heap holds the hit list; the resident growth adds the search's mapped index files)
//   typed     PREFIX hits  first-hits-ms  done-ms  longest-stall-ms   (from the search's start)
// "All listed" is the end of the search with the list painted once more; a stall is how late a
// 5 ms timer fired, so the longest one is how long the window could not answer.
//
// usage: search_window DB_FOLDER WORD [TYPED_WORD]

#include "app/U_CD_Const.h"
#include "app/U_CD_Ini.h"
#include "search/U_CD_Search.h"
#include "store/U_CD_Dm_Disk_List.h"

#include "U_CD_Hit_List_Model.h"
#include "U_CD_Search_Pane.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <unistd.h>

using namespace zavrin;

namespace {

long Heap_Bytes() {
    const struct mallinfo2 info = mallinfo2();
    return long(info.uordblks + info.hblkhd);
}

long Resident_Bytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// How late a 5 ms timer fires: the longest wait of an input event since the last reset.
class TStall_Meter : public QObject {
public:
    TStall_Meter() {
        Timer.setInterval(5);
        Timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&Timer, &QTimer::timeout, this, [this] {
            const qint64 now = Clock.nsecsElapsed();
            Longest = std::max(Longest, now - Last - 5'000'000);
            Last = now;
        });
        Clock.start();
        Timer.start();
    }
    void Reset() {
        Last = Clock.nsecsElapsed();
        Longest = 0;
    }
    double Longest_Ms() const { return double(Longest) / 1e6; }

private:
    QTimer Timer;
    QElapsedTimer Clock;
    qint64 Last = 0, Longest = 0;
};

// Lets the window run until done() holds, for at most a minute.
template <class F> bool Wait_For(F&& done) {
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 60'000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: search_window DB_FOLDER WORD [TYPED_WORD]\n");
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir settings;
    Init_Program_Folders(ZAVRIN_BIN_DIR);
    Open_Settings(settings.filePath("zavrin.ini").toStdString());
    std::string db = argv[1];
    if (!db.ends_with('/')) db += '/';
    Set_DB_Path(db);
    Load_Catalogue();

    TSearch_Pane pane;
    pane.resize(1200, 800);
    pane.show();
    pane.Pane_Shown();
    TStall_Meter stalls;
    Wait_For([&] { return pane.isVisible(); });
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    qint64 first = -1;
    QObject::connect(pane.Hit_Model, &QAbstractItemModel::rowsInserted, [&] {
        if (first < 0) first = clock.nsecsElapsed();
    });
    const auto ms = [](qint64 ns) { return double(ns) / 1e6; };

    // Start over the whole catalogue.
    const long resident_before = Resident_Bytes();
    const long heap_before = Heap_Bytes();
    pane.FileName_Combo->setEditText(QString::fromUtf8(argv[2]));
    stalls.Reset();
    first = -1;
    clock.start();
    pane.Start_B->click();
    if (!Wait_For([&] { return !pane.Running(); })) return 1;
    pane.Found_ListView->viewport()->repaint();
    const qint64 all = clock.nsecsElapsed();
    const int hits = pane.Hit_Model->Count();
    std::printf("search\t%s\t%d\t%.1f\t%.1f\t%.1f\n", argv[2], hits, first < 0 ? -1.0 : ms(first), ms(all),
                stalls.Longest_Ms());

    clock.restart();
    pane.Found_ListView->selectAll();
    QCoreApplication::processEvents();
    std::printf("select-all\t\t%d\t%.1f\n", pane.Selected_Hit_Count(), ms(clock.nsecsElapsed()));
    pane.Found_ListView->clearSelection();

    long text = 0;
    for (int row = 0; row < hits; ++row) {
        const std::optional<TFileFound_Item_Record> hit = pane.Hit_Model->Hit(row);
        text += long(hit->Name.size() + hit->Path.size());
    }
    std::printf("memory\t\t%d\t%ld\t%ld\t%ld\n", hits, text, Heap_Bytes() - heap_before,
                Resident_Bytes() - resident_before);

    // Typed one key at a time, each key after the last one's search has ended.
    if (argc > 3) {
        QLineEdit* edit = pane.FileName_Combo->lineEdit();
        edit->setFocus();
        edit->clear();
        qint64 started = 0;
        QObject::connect(&pane, &TSearch_Pane::Running_Changed, [&](bool running) {
            if (!running) return;
            started = clock.nsecsElapsed();
            first = -1;
            stalls.Reset();
        });
        const QString word = QString::fromUtf8(argv[3]);
        for (int i = 0; i < word.size(); ++i) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, word.mid(i, 1));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, word.mid(i, 1));
            clock.restart();
            started = -1;
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
            if (!Wait_For([&] { return started >= 0 && !pane.Running(); })) return 1;
            pane.Found_ListView->viewport()->repaint();
            const qint64 done = clock.nsecsElapsed();
            std::printf("typed\t%s\t%d\t%.1f\t%.1f\t%.1f\n", edit->text().toUtf8().constData(),
                        pane.Hit_Model->Count(), first < 0 ? -1.0 : ms(first - started), ms(done - started),
                        stalls.Longest_Ms());
        }
    }
    Close_Catalogue();
    return 0;
}
