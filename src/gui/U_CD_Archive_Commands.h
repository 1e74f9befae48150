#pragma once
// "Save to archive" and "Open from archive": the file dialogs, the work on a worker thread behind
// the progress window in text mode, and the reload of the whole catalogue after a restore.

#include <QString>

namespace zavrin {

class TMainForm_CD;

// The save dialog's first proposal: today's date as "dd_mm_yyyy.kva" in the user's home folder.
QString Default_Archive_Path();

// Pack_To_Arc_A: asks for the archive's name (".kva" appended when none is given) and writes the
// archive. A failure is raised to the general error handler; no partial archive is left.
void Pack_To_Arc_AExecute(TMainForm_CD& main);

// Extract_From_Arc_A: asks for an archive, checks all of it, swaps the catalogue folder and
// reloads the catalogue (disk modules dropped, tree rebuilt, search hits cleared), then says "Ok".
// A bad archive is shown with err_BAD_Archive and changes nothing.
void Extract_From_Arc_AExecute(TMainForm_CD& main);

void Connect_Archive_Commands(TMainForm_CD& main);

} // namespace zavrin
