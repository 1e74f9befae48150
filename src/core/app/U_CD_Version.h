#pragma once

namespace zavrin {

// The program's title: window caption, message box caption, report title.
inline constexpr const char* App_Title = "Zavrin";
inline constexpr const char* App_Version = "0.1";

} // namespace zavrin
