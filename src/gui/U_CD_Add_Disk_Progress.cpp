#include "U_CD_Add_Disk_Progress.h"

#include "U_CD_Hardware.h"
#include "U_CD_Worker.h"
#include "app/U_CD_Messages.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace zavrin {

namespace {
constexpr int64_t Gauge_Unit = 1'000'000;
constexpr int Refresh_Ms = 100;

QString Number(int64_t n) {
    return QLocale().toString(qlonglong(n));
}

// Reading a file costs about as much as reading this many bytes, even when it is empty: a folder
// of empty files still moves the gauge.
constexpr int64_t File_Work = 4096;
// A counted scan's gauge shows the share of the work done, in this many steps.
constexpr int Work_Steps = 1000;

QString Cap(TCap_Id id, std::initializer_list<TFormat_Arg> args) {
    return QString::fromStdString(Format_Text(Cap_Text(id), args));
}

QString Duration_Text(int64_t seconds) {
    if (seconds < 60) return Cap(cap_Seconds, {seconds});
    if (seconds < 3600) return Cap(cap_Minutes_Seconds, {seconds / 60, seconds % 60});
    return Cap(cap_Hours_Minutes, {seconds / 3600, seconds / 60 % 60});
}
} // namespace

TAdd_Disk_Progress::TAdd_Disk_Progress(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("Add_Disk_Progress");
    setWindowTitle(QString::fromStdString(Cap_Text(cap_Add_Disk_Progress_Caption)));
    setModal(true);
    Gauge_W = new QProgressBar(this);
    Gauge_W->setObjectName("Gauge");
    Gauge_W->setMinimumWidth(317);
    Text_L = new QLabel(this);
    Text_L->setObjectName("Progress_L");
    Cancel_B = new QPushButton(QString::fromStdString(Cap_Text(cap_Button_Cancel)), this);
    Cancel_B->setObjectName("Cancel_B");

    // The scan's figures: what was read so far, where, and how long the rest should take.
    Counts_W = new QWidget(this);
    Counts_W->setObjectName("Counts_Panel");
    Folders_L = new QLabel(Counts_W);
    Folders_L->setObjectName("Folders_L");
    Files_L = new QLabel(Counts_W);
    Files_L->setObjectName("Files_L");
    Folder_L = new QLabel(Counts_W);
    Folder_L->setObjectName("Folder_L");
    Folder_L->setTextFormat(Qt::PlainText);
    // A long path is cut in its middle to the label's width; it never widens the window.
    Folder_L->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Folder_L->setMinimumWidth(Gauge_W->minimumWidth());
    Time_L = new QLabel(Counts_W);
    Time_L->setObjectName("Time_L");
    auto* grid = new QGridLayout(Counts_W);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Folders_L, 0, 0);
    grid->addWidget(Files_L, 0, 1);
    grid->addWidget(Folder_L, 1, 0, 1, 2);
    grid->addWidget(Time_L, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Gauge_W);
    layout->addWidget(Counts_W);
    layout->addWidget(Text_L);
    layout->addWidget(Cancel_B, 0, Qt::AlignRight);
    connect(Cancel_B, &QPushButton::clicked, this, [this] { Cancel_Flag = true; });
    Refresh_Timer = new QTimer(this);
    Refresh_Timer->setInterval(Refresh_Ms);
    connect(Refresh_Timer, &QTimer::timeout, this, [this] {
        Update_Gauge();
        Update_Counts();
    });
    Gauge_W->hide();
    Text_L->hide();
    Counts_W->hide();
}

void TAdd_Disk_Progress::Start_Gauge(int64_t max_bytes) {
    Progress_Mode = 0;
    Text_L->hide();
    Cancel_B->setVisible(true);
    Running_Total = 0;
    Cancel_Flag = false;
    setWindowTitle(QString::fromStdString(Cap_Text(cap_Add_Disk_Progress_Caption)));
    Cancel_B->setText(QString::fromStdString(Cap_Text(cap_Button_Cancel)));
    {
        std::lock_guard<std::mutex> lock(Counts_Lock);
        Counts = TScan_Counts{};
    }
    Counted_Files = 0;
    Files_Done = 0;
    Counts_Seen = false;
    Was_Counting = false;
    Elapsed.start();
    Set_Gauge_Total(max_bytes);
    Gauge_W->setValue(0);
    Gauge_W->show();
    Show_Counts(true);
    adjustSize();
    if (!isVisible()) show();
    Refresh_Timer->start();
}

void TAdd_Disk_Progress::Set_Gauge_Total(int64_t bytes) {
    Total_Bytes = bytes;
    Gauge_Units = static_cast<int>(std::clamp<int64_t>(bytes / Gauge_Unit, 0, INT32_MAX));
    // A range of 0..0 would draw a busy bar; a maximum of 0 shows 0% instead.
    Gauge_W->setRange(0, std::max(Gauge_Units, 1));
}

void TAdd_Disk_Progress::Show_Counts(bool on) {
    Counts_W->setVisible(on);
    if (!on) return;
    Folders_L->setText(Cap(cap_Scan_Folders, {Number(0).toStdString()}));
    Files_L->setText(Cap(cap_Scan_Files, {Number(0).toStdString()}));
    Folder_L->setText("/");
    Time_L->setText(Cap(cap_Scan_Time_Left, {Cap_Text(cap_Scan_Estimating)}));
}

void TAdd_Disk_Progress::Step_Gauge(int64_t bytes) {
    Running_Total += bytes;
}

void TAdd_Disk_Progress::Scan_Step(const TScan_Counts& counts) {
    std::lock_guard<std::mutex> lock(Counts_Lock);
    Counts.Bytes = counts.Bytes;
    Counts.Folders = counts.Folders;
    Counts.Files = counts.Files;
    Counts.Counting = counts.Counting;
    Counts.Folder.assign(counts.Folder); // keeps its buffer: no allocation per entry
    Counts_Seen = true;
    // The counting pass ends with every file counted; the reading then counts them again.
    if (counts.Counting)
        Counted_Files = counts.Files;
    else
        Files_Done = counts.Files;
}

void TAdd_Disk_Progress::Update_Gauge() {
    if (const int64_t files = Counted_Files.load(); files > 0) {
        // Files and bytes both known: the share of the work done, each file weighing as a block.
        const int64_t total = Total_Bytes.load() + files * File_Work;
        const int64_t done = std::min(Running_Total.load() + Files_Done.load() * File_Work, total);
        Gauge_Units = Work_Steps;
        Gauge_W->setRange(0, Work_Steps);
        Gauge_W->setValue(total > 0 ? static_cast<int>(done * Work_Steps / total) : 0);
        return;
    }
    // The total counted on the worker reaches the gauge here, on the window's thread.
    if (const int64_t total = Total_Bytes.load(); total / Gauge_Unit != Gauge_Units) Set_Gauge_Total(total);
    // A gauge whose maximum is 0 stays at 0; it never runs past its maximum.
    int64_t pos = Running_Total.load() / Gauge_Unit;
    Gauge_W->setValue(static_cast<int>(std::clamp<int64_t>(pos, 0, Gauge_Units)));
}

void TAdd_Disk_Progress::Update_Counts() {
    TScan_Counts now;
    {
        std::lock_guard<std::mutex> lock(Counts_Lock);
        if (!Counts_Seen) return;
        now = Counts;
    }
    if (Was_Counting && !now.Counting) Elapsed.restart(); // the reading proper begins
    Was_Counting = now.Counting;
    Folders_L->setText(Cap(cap_Scan_Folders, {Number(now.Folders).toStdString()}));
    Files_L->setText(Cap(cap_Scan_Files, {Number(now.Files).toStdString()}));
    Folder_L->setText(Folder_L->fontMetrics().elidedText(QString::fromStdString(now.Folder), Qt::ElideMiddle,
                                                         Folder_L->width()));
    if (now.Counting) {
        Time_L->setText(QString::fromStdString(Cap_Text(cap_Scan_Counting)));
        return;
    }
    const int64_t left = Scan_Seconds_Left(now.Bytes, Total_Bytes.load(), Elapsed.elapsed() / 1000.0);
    Time_L->setText(Cap(cap_Scan_Time_Left,
                        {left < 0 ? Cap_Text(cap_Scan_Estimating) : Duration_Text(left).toStdString()}));
}

void TAdd_Disk_Progress::Show_Progress_Text(const std::string& caption, const std::string& text) {
    Progress_Mode = 1;
    Gauge_W->hide();
    Counts_W->hide();
    Cancel_B->setVisible(false);
    setWindowTitle(QString::fromStdString(caption));
    Text_L->setText(QString::fromStdString(text));
    Text_L->show();
    adjustSize();
    if (!isVisible()) show();
    Text_L->repaint();
}

void TAdd_Disk_Progress::Close_Progress() {
    Refresh_Timer->stop();
    if (!Scan_Running) hide();
}

void TAdd_Disk_Progress::reject() {
    // Escape and the close button cancel a running scan; the window closes when the worker ends.
    if (Scan_Running) {
        Cancel_Flag = true;
        return;
    }
    // An archive's work cannot stop halfway; the window closes when it ends.
    if (Work_Running) return;
    QDialog::reject();
}

TScan_Run TAdd_Disk_Progress::Run_Scan(const std::string& root, int64_t used_size) {
    // The backend is asked on this thread; only the walk over the opened medium runs on the worker.
    std::unique_ptr<TMedium_Reader> medium = Open_Medium(root);
    if (!medium) return Scan_Source(nullptr, *this);
    Start_Gauge(std::max<int64_t>(used_size, 0));
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Scan_Running = true;
    TScan_Run run;
    std::function<void(int64_t)> counted;
    if (used_size < 0) counted = [this](int64_t bytes) { Total_Bytes = bytes; };
    const std::optional<TArchive_Scan_Options> archives = Archive_Scan_Settings();
    Run_Worker([&] { run = Scan_Source(medium.get(), *this, counted, archives ? &*archives : nullptr); },
               &TAdd_Disk_Progress::Scan_Started);
    // The last figures, whether or not a refresh came after them.
    Update_Gauge();
    Update_Counts();
    // Cancel pressed after the walk's last step still means nothing is added.
    if (Cancel_Flag.load() && run.End == TScan_End::Complete) {
        run.End = TScan_End::Cancelled;
        run.Scan = {};
    }
    return run;
}

bool TAdd_Disk_Progress::Run_Checksums(TScan_Result& scan, TCopy_Source& source,
                                       std::vector<TVerify_Item>& unreadable, const THash_Table* known) {
    bool done = false;
    Run_Reading(Cap_Text(cap_Reading_Checksums),
                [&](TProgress& relay) { done = Add_Checksums(scan, source, &relay, unreadable, known); });
    return done && !Cancel_Flag.load();
}

TVerify_Report TAdd_Disk_Progress::Run_Verify(TDm_Disk& disk, const THash_Table* hashes, TCopy_Source& source,
                                              const TVerify_Options& options) {
    TVerify_Report report;
    Run_Reading(Cap_Text(cap_Verify_Progress),
                [&](TProgress& relay) { report = Verify_Disk(disk, hashes, source, options, &relay); });
    // Cancel pressed after the last piece was read still means the run was not whole.
    if (Cancel_Flag.load()) report.Cancelled = true;
    return report;
}

void TAdd_Disk_Progress::Run_Reading(const std::string& caption,
                                     const std::function<void(TProgress&)>& work) {
    // The gauge's end comes from the walk (the files' sizes), set on the worker like a count.
    class TRelay final : public TProgress {
    public:
        explicit TRelay(TAdd_Disk_Progress& window) : Window(window) {}
        void Start_Gauge(int64_t max_bytes) override { Window.Total_Bytes = max_bytes; }
        void Step_Gauge(int64_t bytes) override { Window.Step_Gauge(bytes); }
        void Show_Progress_Text(const std::string&, const std::string&) override {}
        void Close_Progress() override {}
        bool Cancelled() const override { return Window.Cancelled(); }
        TAdd_Disk_Progress& Window;
    } relay(*this);
    Start_Gauge(0);
    setWindowTitle(QString::fromStdString(caption));
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Scan_Running = true;
    Run_Worker([&] { work(relay); }, &TAdd_Disk_Progress::Scan_Started);
    Update_Gauge();
}

void TAdd_Disk_Progress::Run_Text_Work(const std::string& caption, const std::string& text,
                                       const std::function<void()>& work) {
    Show_Progress_Text(caption, text);
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    else if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Work_Running = true;
    Run_Worker(work, &TAdd_Disk_Progress::Work_Started);
}

void TAdd_Disk_Progress::Run_Stepped_Work(const std::string& caption, const std::string& text, int64_t steps,
                                          const std::function<void()>& work) {
    Start_Gauge(steps * Gauge_Unit);
    Show_Counts(false);
    setWindowTitle(QString::fromStdString(caption));
    Text_L->setText(QString::fromStdString(text));
    Text_L->show();
    adjustSize();
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    else if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Scan_Running = true; // Escape and the close button cancel, as in a scan
    Run_Worker(work, &TAdd_Disk_Progress::Work_Started);
}

void TAdd_Disk_Progress::Step_Work() {
    Running_Total += Gauge_Unit;
}

void TAdd_Disk_Progress::Run_Worker(const std::function<void()>& work,
                                    void (TAdd_Disk_Progress::*started)()) {
    // A failure on the worker is raised here, on the thread that handles it.
    const std::exception_ptr failure =
        Run_Modal_Work(*this, work, [this, started] { emit(this->*started)(); });
    Scan_Running = false;
    Work_Running = false;
    Close_Progress();
    hide();
    if (failure) std::rethrow_exception(failure);
}

TAdd_Disk_Progress& Add_Disk_Progress(QWidget* parent) {
    static QPointer<TAdd_Disk_Progress> instance;
    if (!instance) instance = new TAdd_Disk_Progress(parent);
    return *instance;
}

} // namespace zavrin
