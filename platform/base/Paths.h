// Paths on a file system that minds case, for a program that assumes one that does not:
// "Libs" and "libs" are one folder, ".DAT" and ".dat" one extension. Existing entries are found
// whatever their case; new ones are created with the spelling the program uses.
//
// A path in the program is text like any other: Windows-1252. The file system names files in
// UTF-8. SystemPath and ProgramPath are the one conversion between the two: every path handed
// to the system goes through SystemPath, every path or name the system gives (a folder
// listing, an environment value, the running program's path) through ProgramPath, so that
// "città" picked in a dialog, read from the environment or built from a customer's name is one
// folder.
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
// The bytes the system takes for `path`: normalised, its case resolved, in UTF-8.
std::string SystemPath(std::string_view path);
// The same conversion for a path already resolved (or to be created as spelled): no look-up.
std::string EncodeSystemPath(std::string_view path);
// A path or name as the system gives it (UTF-8), in the program's text; characters the
// program's text cannot hold become "?".
std::string ProgramPath(std::string_view systemPath);
