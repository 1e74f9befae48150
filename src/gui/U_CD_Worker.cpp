#include "U_CD_Worker.h"

#include <QDialog>
#include <QThread>
#include <QTimer>

namespace zavrin {

std::exception_ptr Run_Modal_Work(QDialog& dialog, const std::function<void()>& work,
                                  const std::function<void()>& started) {
    std::exception_ptr failure;
    QThread* worker = QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QObject::connect(worker, &QThread::finished, &dialog, [&dialog] { dialog.accept(); });
    // Started from the dialog's own loop, so the end of a very short work cannot come before
    // the loop that waits for it. The timer lives in this frame: should the loop end without it,
    // it never fires later.
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, &dialog, [worker, &started] {
        worker->start();
        if (started) started();
    });
    start.start(0);
    dialog.exec();
    worker->wait();
    delete worker;
    return failure;
}

} // namespace zavrin
