#pragma once
// An archive file as a source of folders and files to copy: its members' names, split as the
// catalogue splits them, give the folders (a folder a member's path passes through exists even
// without an entry of its own), and opening a file unpacks that member. One libarchive reader goes
// forward through the archive, finding members only as far as a search needs, so one file out of
// a tar.gz is found and unpacked in a single read; it starts again only for a member before it.
// Links are copied as links, never followed; a member stored as a second name of another (a tar's
// hard link) is copied with that member's data.

#include "os/U_CD_File_IO.h"
#include "reading/U_CD_Archive_Members.h"
#include "reading/U_CD_Copy_Source.h"

#include <memory>

namespace zavrin {

// The archive in bytes. Every walk (Open_Root) has limits' budget of bytes read and unpacked and
// of time; past it, what is being read fails with the reason, and Stopped() tells it.
std::unique_ptr<TCopy_Source> Open_Archive_Copy_Source(std::unique_ptr<TByte_Source> bytes,
                                                       const TListing_Limits& limits);

} // namespace zavrin
