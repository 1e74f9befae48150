#include "U_CD_Mount_Notifier.h"

#include "U_CD_Mount_Watch.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

namespace zavrin {

namespace {
// Long enough to take a burst of mounts as one change, short enough to feel immediate.
constexpr int Settle_Ms = 150;
} // namespace

TMount_Notifier& TMount_Notifier::Instance() {
    // Owned by the application object, so it goes with it (and never outlives the event loop).
    static TMount_Notifier* instance = nullptr;
    if (!instance) {
        instance = new TMount_Notifier;
        instance->setParent(QCoreApplication::instance());
        QObject::connect(instance, &QObject::destroyed, [] { instance = nullptr; });
    }
    return *instance;
}

TMount_Notifier::TMount_Notifier() : Watch(std::make_unique<TMount_Watch>()) {
    Settle = new QTimer(this);
    Settle->setSingleShot(true);
    Settle->setInterval(Settle_Ms);
    connect(Settle, &QTimer::timeout, this, &TMount_Notifier::Mounts_Changed);
    if (Watch->Fd() < 0) return;
    Notifier = new QSocketNotifier(Watch->Fd(), QSocketNotifier::Exception, this);
    connect(Notifier, &QSocketNotifier::activated, this, [this] {
        Watch->Acknowledge();
        Settle->start();
    });
}

TMount_Notifier::~TMount_Notifier() = default;

} // namespace zavrin
