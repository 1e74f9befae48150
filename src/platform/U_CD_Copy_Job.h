#pragma once
// Our own copy of chosen folders and files from a medium into a target folder. Folders are
// copied with everything below them; modification times are kept; symbolic links are copied as
// links and never followed. Each file is written under a temporary name in its target folder and
// renamed when complete, so a failed or cancelled copy never leaves a half file under the real
// name, and an existing file is replaced only when the listener says so. The job may run on any
// thread; the listener is called on that thread.

#include "copy/U_CD_Copy_Plan.h"
#include "reading/U_CD_Archive_Members.h"
#include "reading/U_CD_Copy_Source.h"

#include <cstdint>
#include <string>
#include <utility>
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
    // Entries whose name on the medium is no file name here ("..", "a/b", empty): below the
    // source's root, and the name the copy got instead.
    std::vector<std::pair<std::string, std::string>> Renamed;
    bool Cancelled = false;
};

class TCopy_Listener {
public:
    virtual ~TCopy_Listener() = default;
    // target: the existing file's full path; source: what would replace it.
    virtual TOverwrite_Answer Ask_Overwrite(const std::string& target, const TSource_Entry& source) = 0;
    // path: below the source's root (empty when the target folder itself fails).
    virtual TFailure_Answer Ask_Failure(const std::string& path, const std::string& reason) = 0;
    // An entry left out without a question (a folder that contains itself, a pipe, a folder the
    // target lies in, a walk stopped at its budget); it is in the summary's failures too.
    virtual void Not_Copied(const std::string& path, const std::string& reason) {
        (void)path;
        (void)reason;
    }
    // Often (after every piece of a file); keep it cheap.
    virtual void Progress(const TCopy_Progress_Info& info) { (void)info; }
    virtual bool Cancelled() { return false; }
};

// Copies the items, in order, from source into the existing folder target. Replace all and Skip
// all answer the later questions about existing files of this run. The totals of the progress are
// the items' Bytes and Files (a file item counts one file). An item inside archives is unpacked
// from its archive file on source (an archive inside an archive goes through an unnamed file on
// the target's file system); what each item may unpack beyond its own bytes is archive_limits'
// Max_Read_Bytes, so that a bomb stops.
TCopy_Summary Copy_Items(TCopy_Source& source, const std::vector<TCopy_Item>& items,
                         const std::string& target, TCopy_Listener& listener,
                         const TListing_Limits& archive_limits = {});

// The prefix of the temporary names the job writes. A leftover of a killed copy is recognisable
// by it, and the next copy into that folder removes it.
extern const char* const Copy_Temp_Prefix;

// The name a medium's entry is written under: its own, unless that is no single file name here
// (empty, ".", "..", or holding "/" or NUL: each "/" and NUL becomes "_", "." and ".." become "_"
// and "__"), or looks like a temporary file of ours (then "_" goes before it).
std::string Safe_Copy_Name(const std::string& name);

} // namespace zavrin
