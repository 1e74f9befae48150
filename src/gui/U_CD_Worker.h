#pragma once
// The one way the window runs long work: on a thread of its own, while a progress dialog's event
// loop keeps the window answering.

#include <exception>
#include <functional>

class QDialog;

namespace zavrin {

// Runs work on a worker thread and the dialog modally until the work ends; the dialog is then
// accepted. started runs on the window's thread once the worker is going. The work may hold
// references into the caller's frame: the worker is always waited for before this returns. A
// failure of the work comes back as the value, for the caller to raise once its window is tidy.
[[nodiscard]] std::exception_ptr Run_Modal_Work(QDialog& dialog, const std::function<void()>& work,
                                                const std::function<void()>& started = {});

} // namespace zavrin
