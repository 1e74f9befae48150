#pragma once

namespace zavrin {

// The program's title: window caption, message box caption, report title.
inline constexpr const char* App_Title = "Zavrin";
// The version of the build (the project version of the build files).
#ifndef ZAVRIN_VERSION
#define ZAVRIN_VERSION "0.1"
#endif
inline constexpr const char* App_Version = ZAVRIN_VERSION;

} // namespace zavrin
