// Paths on a file system that minds case, for a program that assumes one that does not:
// "Libs" and "libs" are one folder, ".DAT" and ".dat" one extension. Existing entries are found
// whatever their case; new ones are created with the spelling the program uses.
#pragma once

#include <string>
#include <string_view>

// Joins parts with "/"; a folder part may or may not end with the separator.
std::string PathJoin(std::string_view folder, std::string_view name);
// Turns a Windows path ("Langs\\Italiano.lng") into a "/"-separated one.
std::string NormalizePath(std::string_view path);
// The path of the existing entry matching `path` component by component without regard to
// case; components that do not exist keep the caller's spelling.
std::string ResolvePath(std::string_view path);
// True when `path`, once made absolute and normalised, lies inside `folder` (or is it).
bool IsPathInside(std::string_view path, std::string_view folder);
