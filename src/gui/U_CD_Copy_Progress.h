#pragma once
// The progress window of a copy from a disk: the copy job runs on a worker thread while this window
// is shown modally, with the bytes and files done of the total, the current name and Cancel. The
// job's questions (replace an existing file, a file that cannot be copied) are asked here, on the
// GUI thread, while the worker waits for the answer.

#include "U_CD_Copy_Job.h"

#include <QDialog>
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zavrin {

class TCopy_Progress : public QDialog, public TCopy_Listener {
    Q_OBJECT
public:
    explicit TCopy_Progress(QWidget* parent = nullptr);

    // Copies the items from source into target; returns when the copy has ended.
    TCopy_Summary Run_Copy(TCopy_Source& source, const std::vector<TCopy_Item>& items, const QString& target);

    // TCopy_Listener, called on the worker thread.
    TOverwrite_Answer Ask_Overwrite(const std::string& target, const TSource_Entry& source) override;
    TFailure_Answer Ask_Failure(const std::string& path, const std::string& reason) override;
    void Progress(const TCopy_Progress_Info& info) override;
    bool Cancelled() override { return Cancel_Flag.load(); }

    // The questions as the user sees them, on the GUI thread.
    TOverwrite_Answer Overwrite_Question(const QString& target, const TSource_Entry& source);
    TFailure_Answer Failure_Question(const QString& path, const QString& reason);

    QProgressBar* Gauge;
    QLabel* Files_L;
    QLabel* Name_L;
    QPushButton* Cancel_B;

signals:
    // Emitted once the window is shown for a copy (tests press Cancel or look at it there).
    void Copy_Started();

protected:
    void reject() override;

private:
    void Update_View();
    QTimer* Refresh_Timer;
    std::atomic<bool> Cancel_Flag{false};
    bool Copy_Running = false;
    std::mutex Info_Lock;
    TCopy_Progress_Info Info;
};

// The one copy progress window, created on first use.
TCopy_Progress& Copy_Progress(QWidget* parent = nullptr);

// The summary shown when a disk's items have been copied.
QString Copy_Summary_Text(const TCopy_Summary& summary);

// Tests answer the copy's questions from queues (Cancel when empty) while the dialog hooks are on.
namespace Copy_Hooks {
void Queue_Overwrite(TOverwrite_Answer answer);
void Queue_Failure(TFailure_Answer answer);
QStringList Asked(); // the questions' texts, in order
void Clear();
} // namespace Copy_Hooks

} // namespace zavrin
