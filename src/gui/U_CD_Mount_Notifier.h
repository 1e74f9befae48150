#pragma once
// One watch on the mount table for the whole program: every drive list and the wait-for-disk
// dialog hear of a mount or an unmount from here, a moment after it (a burst of changes, such as a
// desktop mounting every partition of a stick, is told once).

#include <QObject>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace zavrin {

class TMount_Watch;

class TMount_Notifier : public QObject {
    Q_OBJECT
public:
    static TMount_Notifier& Instance();
    ~TMount_Notifier() override;

signals:
    void Mounts_Changed();

private:
    TMount_Notifier();
    std::unique_ptr<TMount_Watch> Watch;
    QSocketNotifier* Notifier = nullptr;
    QTimer* Settle = nullptr;
};

} // namespace zavrin
