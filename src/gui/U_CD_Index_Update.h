#pragma once
// The search index of a disk just stored is made on a thread of its own, so that the window does
// not wait for it (about a second for a disk of a million files). It is a cache: a search that
// starts before it is written makes it itself, and a write that fails costs only that.

#include <cstdint>

namespace zavrin {

// Queues the disk's index; one thread makes the queued indexes in turn.
void Update_Index_Later(int32_t disk_id);
// Returns once every queued index is made (before the catalogue closes, and in tests).
void Wait_For_Index_Updates();

} // namespace zavrin
