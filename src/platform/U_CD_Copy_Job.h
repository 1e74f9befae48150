#pragma once
// Our own copy of chosen folders and files from a medium into a target folder. Folders are
// copied with everything below them; modification times are kept; symbolic links are copied as
// links and never followed. Each file is written under a temporary name in its target folder and
// renamed when complete, so a failed or cancelled copy never leaves a half file under the real
// name, and an existing file is replaced only when the listener says so. The job may run on any
// thread; the listener is called on that thread.

#include "copy/U_CD_Copy_Plan.h"
#include "reading/U_CD_Copy_Source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin {

enum class TOverwrite_Answer { Replace, Replace_All, Skip, Skip_All, Cancel };
enum class TFailure_Answer { Skip, Retry, Cancel };

struct TCopy_Progress_Info {
    uint64_t Bytes_Done = 0, Bytes_Total = 0;
    uint64_t Files_Done = 0, Files_Total = 0;
    std::string Current; // the path below the source's root of the file being copied
};

struct TCopy_Failure {
    std::string Path; // below the source's root
    std::string Reason;
};

struct TCopy_Summary {
    uint64_t Files_Copied = 0;
    uint64_t Bytes_Copied = 0;
    uint64_t Files_Skipped = 0;          // existing files kept, and failures the user skipped
    std::vector<TCopy_Failure> Failures; // skipped because they could not be copied
    std::vector<std::string> Not_Found;  // chosen items that are not on the medium
    bool Cancelled = false;
};

class TCopy_Listener {
public:
    virtual ~TCopy_Listener() = default;
    // target: the existing file's full path; source: what would replace it.
    virtual TOverwrite_Answer Ask_Overwrite(const std::string& target, const TSource_Entry& source) = 0;
    // path: below the source's root (empty when the target folder itself fails).
    virtual TFailure_Answer Ask_Failure(const std::string& path, const std::string& reason) = 0;
    // Often (after every piece of a file); keep it cheap.
    virtual void Progress(const TCopy_Progress_Info& info) { (void)info; }
    virtual bool Cancelled() { return false; }
};

// Copies the items, in order, from source into the existing folder target. Replace all and Skip
// all answer the later questions about existing files of this run. The totals of the progress are
// the items' Bytes and Files (a file item counts one file).
TCopy_Summary Copy_Items(TCopy_Source& source, const std::vector<TCopy_Item>& items,
                         const std::string& target, TCopy_Listener& listener);

// The prefix of the temporary names the job writes (a leftover of a killed copy is recognisable).
extern const char* const Copy_Temp_Prefix;

} // namespace zavrin
