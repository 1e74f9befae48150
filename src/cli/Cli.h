#pragma once
// Shared pieces of the command-line tool: arguments, errors, output of catalogue values.

#include "app/U_CD_Dialogs.h"
#include "report/U_CD_Export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zavrin {
class TCopy_Source;
}

namespace zavrin::cli {

// A user error: printed on stderr, exit status 2 (usage) or 1 (everything else).
struct TCli_Error : std::runtime_error {
    TCli_Error(const std::string& text, int status = 1) : std::runtime_error(text), Status(status) {}
    int Status;
};

// The words after the command, with its --options taken out.
class TArgs {
public:
    TArgs(std::vector<std::string> words, const std::vector<std::string>& value_options,
          const std::vector<std::string>& flag_options);
    const std::vector<std::string>& Positional() const { return m_positional; }
    std::optional<std::string> Option(const std::string& name) const;
    bool Flag(const std::string& name) const;
    // Exactly n positional words, else a usage error naming the command's usage.
    void Expect(size_t min, size_t max, const std::string& usage) const;

private:
    std::vector<std::string> m_positional;
    std::map<std::string, std::string> m_options;
    std::vector<std::string> m_flags;
};

int32_t Parse_Id(const std::string& text, const std::string& what);
int64_t Parse_Int64(const std::string& text, const std::string& what);

// yyyy-mm-dd hh:mm:ss and yyyy-mm-dd.
std::string Date_Time_Text(double value);
std::string Date_Text(double value);
// Values are printed tab-separated: tabs, line breaks, backslashes, zero and other control
// bytes are escaped (\t \n \r \\ \0 \xHH), so every row keeps its columns.
std::string Field_Text(const std::string& value);
// A message for a person on stderr: line breaks kept, every other control byte escaped as in
// Field_Text, so a name from a medium cannot drive the terminal.
std::string Message_Text(const std::string& text);
// Appends Field_Text(value) to out.
void Append_Field_Text(std::string& out, const std::string& value);

// Opens the catalogue (making "Common" when it has no group). Changing commands hold the lock.
void Open_Catalogue(bool for_change);
// Takes the catalogue lock for the rest of the run (refused while the program holds it) and puts
// right what a killed restore left.
void Lock_Catalogue();

// --format csv|json (csv when not given).
TExport_Format Export_Format_Option(const TArgs& args);
// Export rows to FILE (whole or not at all) or to stdout.
void Write_Export(const std::optional<std::string>& output, TExport_Format format,
                  const std::function<void(TExport_Writer&)>& write);

using TCommand = std::function<int(const std::vector<std::string>& words)>;
struct TCommand_Entry {
    const char* Name;
    const char* Usage;
    TCommand Run;
};
void Add_Catalogue_Commands(std::vector<TCommand_Entry>& commands);
void Add_Reading_Commands(std::vector<TCommand_Entry>& commands);
void Add_Search_Commands(std::vector<TCommand_Entry>& commands);
void Add_Report_Commands(std::vector<TCommand_Entry>& commands);
void Add_Archive_Commands(std::vector<TCommand_Entry>& commands);
void Add_Copy_Commands(std::vector<TCommand_Entry>& commands);
void Add_Verify_Commands(std::vector<TCommand_Entry>& commands);

// The status of a command refused because SOURCE holds another disk or none.
inline constexpr int Wrong_Medium_Status = 3;
// The medium at from, checked by its serial number to be the catalogued disk (Wrong_Medium_Status
// otherwise), opened for reading its files.
std::unique_ptr<TCopy_Source> Open_Checked_Source(const std::string& from, int32_t disk,
                                                  const std::string& name, int32_t disk_serial);

// The progress of reading a medium on stderr: "reading: N MB of M MB" redrawn every so many steps
// while stderr is a terminal, and each text on a line of its own. Cancelled once *interrupted is set.
class TCli_Progress final : public TProgress {
public:
    explicit TCli_Progress(uint64_t steps_per_redraw, const std::atomic<bool>* interrupted = nullptr);
    void Start_Gauge(int64_t max_bytes) override { m_max = max_bytes; }
    void Step_Gauge(int64_t bytes) override;
    void Show_Progress_Text(const std::string& caption, const std::string& text) override;
    void Close_Progress() override;
    bool Cancelled() const override { return m_interrupted && m_interrupted->load(); }

private:
    const uint64_t m_every;
    const std::atomic<bool>* const m_interrupted;
    const bool m_tty;
    bool m_line = false;
    int64_t m_max = 0, m_done = 0;
    uint64_t m_steps = 0;
};

} // namespace zavrin::cli
