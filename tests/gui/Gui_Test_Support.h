#pragma once
// Helpers shared by the GUI tests.

#include <QApplication>
#include <QTimer>

#include <functional>

namespace zavrin::test {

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

} // namespace zavrin::test
