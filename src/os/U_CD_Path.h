#pragma once
// Paths as text, taken apart and put together without looking at any file, so that the core needs
// no file-system library of its own. A path's parts are separated by "/".

#include <string>

namespace zavrin {

// The last part ("b.txt" of "a/b.txt"; empty for "a/").
std::string Path_Name(const std::string& path);
// All but the last part ("a" of "a/b.txt"; empty for "b.txt").
std::string Path_Parent(const std::string& path);
// The last part's extension with its dot (".txt"; empty for "a", ".profile" or "..").
std::string Path_Extension(const std::string& path);
// Folder and name joined by one "/" (name alone when it is absolute).
std::string Path_Append(const std::string& folder, const std::string& name);
// "." and ".." parts and repeated delimiters taken out as far as the text allows.
std::string Path_Normal(const std::string& path);
bool Path_Is_Absolute(const std::string& path);

} // namespace zavrin
