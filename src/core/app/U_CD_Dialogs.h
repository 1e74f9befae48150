#pragma once
// How the core asks the user and tells the user things. The GUI installs message boxes,
// the command-line tool answers from its options, tests answer from a script.

#include <cstdint>
#include <optional>
#include <string>

namespace zavrin {

class TUser_Dialogs {
public:
    virtual ~TUser_Dialogs() = default;
    // Yes/No question; No is the default button unless yes_default.
    virtual bool Confirm_Box(const std::string& text, const std::string& caption, bool yes_default) = 0;
    virtual void Show_Info(const std::string& text) = 0;
    virtual void Show_Error(const std::string& text) = 0;
    // The typed text, or nothing when the user cancels.
    virtual std::optional<std::string> Input_Box(const std::string& caption, const std::string& prompt,
                                                 const std::string& default_text) = 0;
};

// What a scan has read so far. Folder is the folder being read, from the medium's root ("/",
// "/a/b"); Counting is true during the first pass over a source whose used size is not known
// before it is read (a plain folder).
struct TScan_Counts {
    int64_t Bytes = 0;
    int32_t Folders = 0;
    int32_t Files = 0;
    std::string Folder = "/";
    bool Counting = false;
};

// Progress of long work: the scan's byte gauge and the archive's text mode.
class TProgress {
public:
    virtual ~TProgress() = default;
    virtual void Start_Gauge(int64_t max_bytes) = 0;
    virtual void Step_Gauge(int64_t bytes) = 0;
    virtual void Show_Progress_Text(const std::string& caption, const std::string& text) = 0;
    virtual void Close_Progress() = 0;
    // Polled by long work between steps; true ends the work without a result.
    virtual bool Cancelled() const { return false; }
    // The scan's counts after every entry, on the thread that scans; cheap work only.
    virtual void Scan_Step(const TScan_Counts& counts) { (void)counts; }
};

// The dialogs in use; never null (a silent default answers No and cancels input).
TUser_Dialogs& User_Dialogs();
void Set_User_Dialogs(TUser_Dialogs* dialogs);

inline bool Confirm_Box(const std::string& text, const std::string& caption, bool yes_default) {
    return User_Dialogs().Confirm_Box(text, caption, yes_default);
}
inline void Show_Info(const std::string& text) {
    User_Dialogs().Show_Info(text);
}
inline void Show_Error(const std::string& text) {
    User_Dialogs().Show_Error(text);
}
inline std::optional<std::string> Input_Box(const std::string& caption, const std::string& prompt,
                                            const std::string& default_text) {
    return User_Dialogs().Input_Box(caption, prompt, default_text);
}

} // namespace zavrin
