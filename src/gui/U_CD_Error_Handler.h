#pragma once
// The application's general error handler: every command handler runs inside Run_Command, so an
// unexpected failure (a file that cannot be written) ends that command with a message box and the
// program goes on. Exceptions never reach the Qt event loop.

#include <functional>

namespace zavrin {

// Runs the command; true when it ended without an exception.
bool Run_Command(const std::function<void()>& command);

} // namespace zavrin
