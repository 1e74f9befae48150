#pragma once
// The progress window of long work: a gauge of bytes read in units of 1,000,000 with the folders
// and files read so far, the folder being read and the time left (the scan), or a line of text
// (the archive). A scan or an archive's work runs on a worker thread while the window is shown
// modally, so the program keeps repainting and Cancel answers at once; the worker's figures reach
// the window at most ten times a second.

#include "app/U_CD_Dialogs.h"
#include "flows/U_CD_Add_Disk_Flow.h"
#include "reading/U_CD_Scan.h"
#include "verify/U_CD_Verify.h"

#include <QDialog>
#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zavrin {

class TAdd_Disk_Progress : public QDialog, public TProgress {
    Q_OBJECT
public:
    explicit TAdd_Disk_Progress(QWidget* parent = nullptr);

    // TProgress. Step_Gauge and Cancelled may be called from the worker thread.
    void Start_Gauge(int64_t max_bytes) override;
    void Step_Gauge(int64_t bytes) override;
    void Show_Progress_Text(const std::string& caption, const std::string& text) override;
    void Close_Progress() override;
    bool Cancelled() const override { return Cancel_Flag.load(); }
    void Scan_Step(const TScan_Counts& counts) override;

    // Reads the medium's folder tree on a worker thread behind this window shown modally; the
    // gauge's maximum is used_size, or, when used_size is negative (a plain folder, whose used
    // size is not known before it is read), what a first counting pass finds. How the reading
    // ended decides what is stored (see Store_Added_Disk).
    TScan_Run Run_Scan(const std::string& root, int64_t used_size);
    // Reads the content of every file of a finished scan for its checksum, on the worker behind
    // this window, the gauge counting bytes read against the files' sizes. False when cancelled.
    bool Run_Checksums(TScan_Result& scan, TCopy_Source& source, std::vector<TVerify_Item>& unreadable,
                       const THash_Table* known = nullptr);

    // Compares the disk's medium with its catalogue on the worker behind this window, the gauge
    // counting bytes read against the sizes of the files whose content is read; Cancel ends it
    // early (the report says Cancelled).
    TVerify_Report Run_Verify(TDm_Disk& disk, const THash_Table* hashes, TCopy_Source& source,
                              const TVerify_Options& options);

    // Runs work on a worker thread while the window shows the text modally: the program repaints
    // and takes no other command meanwhile. The work cannot be cancelled; a failure of it is raised
    // here, on the thread that handles it.
    void Run_Text_Work(const std::string& caption, const std::string& text,
                       const std::function<void()>& work);

    // As Run_Text_Work, with the gauge under the text and Cancel: the work moves the gauge by one
    // of its steps with Step_Work and ends early when Cancelled() says so.
    void Run_Stepped_Work(const std::string& caption, const std::string& text, int64_t steps,
                          const std::function<void()>& work);
    void Step_Work(); // from any thread

    // 0 gauge, 1 text.
    int Mode() const { return Progress_Mode; }
    QProgressBar* Gauge() const { return Gauge_W; }
    QLabel* Text_Label() const { return Text_L; }
    QPushButton* Cancel_Button() const { return Cancel_B; }
    QLabel* Folders_Label() const { return Folders_L; }
    QLabel* Files_Label() const { return Files_L; }
    QLabel* Folder_Label() const { return Folder_L; }
    QLabel* Time_Label() const { return Time_L; }

signals:
    // Emitted once the window is shown for a scan (tests use it to press Cancel mid-scan).
    void Scan_Started();
    // Emitted once the window is shown and the work of Run_Text_Work has started.
    void Work_Started();

protected:
    void reject() override;

private:
    void Update_Gauge();
    void Update_Counts();
    void Set_Gauge_Total(int64_t bytes);
    void Show_Counts(bool on);
    QProgressBar* Gauge_W;
    QLabel* Text_L;
    QWidget* Counts_W;
    QLabel* Folders_L;
    QLabel* Files_L;
    QLabel* Folder_L;
    QLabel* Time_L;
    QPushButton* Cancel_B;
    QTimer* Refresh_Timer;
    std::atomic<int64_t> Running_Total{0};
    std::atomic<int64_t> Total_Bytes{0}; // the gauge's end; set by the worker after counting
    // Files found by the counting pass (0: none made) and files read since; with them the gauge
    // weighs files as well as bytes.
    std::atomic<int64_t> Counted_Files{0};
    std::atomic<int64_t> Files_Done{0};
    // The worker's latest counts, handed over under the lock.
    std::mutex Counts_Lock;
    TScan_Counts Counts;
    bool Counts_Seen = false;
    bool Was_Counting = false;
    QElapsedTimer Elapsed; // since the reading (not the counting) began
    std::atomic<bool> Cancel_Flag{false};
    // Runs work on a worker thread behind the modal window; true while it runs.
    void Run_Worker(const std::function<void()>& work, void (TAdd_Disk_Progress::*started)());
    // Reads content on the worker under the caption: work gets a progress whose Start_Gauge sets
    // the gauge's end and whose steps and Cancel are this window's.
    void Run_Reading(const std::string& caption, const std::function<void(TProgress&)>& work);
    bool Scan_Running = false;
    bool Work_Running = false;
    int Progress_Mode = 0;
    int Gauge_Units = 0; // the gauge's maximum in units of 1,000,000 bytes
};

// The one progress window of the program, created on first use.
TAdd_Disk_Progress& Add_Disk_Progress(QWidget* parent = nullptr);

} // namespace zavrin
