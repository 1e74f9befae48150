// A second start of the program shows the running window and ends, reading and writing nothing.

#include "U_CD_Single_Instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zavrin;

namespace {

// The program copied into a folder of its own, so that its program folder is a temporary one.
QString Copy_Program(const QTemporaryDir& dir) {
    const QString target = dir.filePath("zavrin");
    if (!QFile::copy(ZAVRIN_PROGRAM, target)) return {};
    return target;
}

QStringList Entries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TSingle_Instance_Test : public QObject {
    Q_OBJECT
private slots:
    void names_depend_on_the_folder() {
        QTemporaryDir a, b;
        QCOMPARE(Instance_Server_Name(a.path()), Instance_Server_Name(a.path() + "/"));
        QVERIFY(Instance_Server_Name(a.path()) != Instance_Server_Name(b.path()));
    }

    void second_start_asks_the_first_to_show_and_writes_nothing() {
        QTemporaryDir dir;
        const QString program = Copy_Program(dir);
        QVERIFY(!program.isEmpty());
        TSingle_Instance first(dir.path());
        QVERIFY(first.Become_Primary());
        QSignalSpy shown(&first, &TSingle_Instance::Show_Requested);

        QProcess second;
        second.start(program, {});
        QVERIFY(second.waitForStarted(5000));
        // The first instance answers from the event loop, so keep it running while the second waits.
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 5000);
        QCOMPARE(Entries(dir), QStringList({"zavrin"})); // no DB folder, no settings file
    }

    // `zavrin SOURCE` from a file manager: the running program is asked to add the source, given as
    // an absolute path whatever the second start's working folder.
    void second_start_with_a_source_asks_to_add_it() {
        QTemporaryDir dir;
        const QString program = Copy_Program(dir);
        QVERIFY(!program.isEmpty());
        QVERIFY(QDir(dir.path()).mkpath("media/My Photos"));
        TSingle_Instance first(dir.path());
        QVERIFY(first.Become_Primary());
        QSignalSpy added(&first, &TSingle_Instance::Add_Requested);

        QProcess second;
        second.setWorkingDirectory(dir.filePath("media"));
        second.start(program, {"My Photos"});
        QVERIFY(second.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 5000);
        QCOMPARE(added.at(0).at(0).toString(), dir.filePath("media/My Photos"));
    }

    void two_real_starts_leave_one_program_running() {
        QTemporaryDir dir;
        const QString program = Copy_Program(dir);
        QVERIFY(!program.isEmpty());
        QFile marker(dir.filePath("portable")); // the catalogue beside the copy, not in the user's folders
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QProcess first;
        first.start(program, {});
        QVERIFY(first.waitForStarted(5000));
        // The first start creates the catalogue folder before it shows its window and listens.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(dir.filePath("DB")).exists(), 10000);
        QTest::qWait(300);

        QProcess second;
        second.start(program, {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        QVERIFY(first.waitForFinished(5000));
        // After the first one ended (even killed), a new start runs normally again.
        TSingle_Instance again(dir.path());
        QVERIFY(again.Become_Primary());
    }
};

QTEST_GUILESS_MAIN(TSingle_Instance_Test)
#include "test_single_instance.moc"
