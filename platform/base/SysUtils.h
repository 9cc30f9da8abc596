// The class library's text and file functions over Windows-1252 strings. Case rules follow
// Windows-1252 (à and À are one letter for the Ansi forms); the plain forms touch ASCII only.
// Paths are "/"-separated; folder texts end with the separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"

constexpr char PathDelim = '/';

std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
// Compare by character code after case folding; results <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);

// 1-based position of `sub` in `s`, 0 when absent (as the class library's Pos).
int Pos(std::string_view sub, std::string_view s);
// 1-based copy that clamps its bounds.
std::string Copy(std::string_view s, int index, int count);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          unsigned flags);
std::string QuotedStr(std::string_view s);
std::string AnsiQuotedStr(std::string_view s, char quote);
// Removes the quotes and undoubles inner ones; a text not starting with the quote is returned.
std::string AnsiDequotedStr(std::string_view s, char quote);
std::string StringOfChar(char c, int count);

// Paths.
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
std::string ExtractFilePath(std::string_view path);  // with the trailing separator
std::string ExtractFileDir(std::string_view path);   // without it
std::string ExtractFileName(std::string_view path);
std::string ExtractFileExt(std::string_view path);  // with the dot
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// The name a save dialog answered with its default extension ("pdf" or ".pdf") added, unless it
// already ends in it (in any case). A dot elsewhere in the name ("Rossi S.r.l. (27-12-2026)")
// is part of the name, not an extension.
std::string WithDefaultExt(std::string_view path, std::string_view ext);
std::string ExpandFileName(std::string_view path);

// Files. Paths are found without regard to case (see Paths.h).
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
bool ForceDirectories(std::string_view path);
bool CreateDir(std::string_view path);
bool RemoveDir(std::string_view path);
bool DeleteFile(std::string_view path);
bool RenameFile(std::string_view from, std::string_view to);
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
std::int64_t FileSize(std::string_view path);  // -1 when missing
// Modification time as a TDateTime in local time; -1 when missing.
TDateTime FileAge(std::string_view path);
std::string GetCurrentDir();
bool SetCurrentDir(std::string_view path);
// Names (not paths) of the entries of a folder matching a mask with "*" and "?", sorted.
std::vector<std::string> ListFolder(std::string_view folder, std::string_view mask,
                                    bool files = true, bool folders = false);
bool MatchesMask(std::string_view name, std::string_view mask);

// Whole-file reads and writes of bytes. Reads raise EFOpenError; writes go through
// WriteFileAtomically (SafeFile.h).
std::string ReadFileBytes(std::string_view path);
