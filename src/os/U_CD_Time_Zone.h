#pragma once
// The C library reads the time zone file again at every mktime() when TZ is not set, to notice a
// change: libarchive calls mktime() for every member of a zip, so listing an archive of thousands
// of members spent most of its time there. Naming the system's zone once, at start, keeps the
// same zone (its daylight-saving rules included) without the rereading.

namespace zavrin {

// Call at start, before any thread: sets TZ to the system's zone file when it is not set.
void Settle_Time_Zone();

} // namespace zavrin
