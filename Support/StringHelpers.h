// Free functions on the program's Windows-1252 texts: parts around a separator, splitting and
// joining, replacing, padding, number parsing, date and time texts for file names and XML, the
// two-pass cipher of stored passwords, and the UTF-8 buffer the XML writers write. No state;
// any thread may call them. Positions are 1-based, 0 meaning "not found".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"

std::string TextBefore(std::string_view text, std::string_view separator);
std::string TextBeforeOrAll(std::string_view text, std::string_view separator);
std::string TextAfter(std::string_view text, std::string_view separator);

int TextToIntDef(std::string_view text, int fallback);
// With the program's decimal separator; never raises.
double TextToFloatDef(std::string_view text, double fallback);
// Takes the last "," or "." as the decimal sign and drops the other kind as thousands
// separators, so "1.234,56" and "1,234.56" are one number whatever the program's separator.
// Raises EConvertError for text that is still not a number.
double ParseFloatAnySeparator(std::string_view text);

// Every occurrence replaced left to right; the scan resumes after each replacement, so a
// replacement containing the searched text is not replaced again. An empty search changes nothing.
std::string ReplaceText(std::string_view text, std::string_view searched,
                        std::string_view replacement);
void ReplaceInList(TStringList& list, std::string_view searched, std::string_view replacement);
// Replaces until no occurrence is left, searching again from the start after each replacement
// (so "a   b" with "  " -> " " gives "a b"). A replacement that contains the searched text would
// never end: it is replaced in one pass, as ReplaceText does.
std::string ReplaceAllText(std::string_view text, std::string_view searched,
                           std::string_view replacement);

// For each character of `chars` in turn, its first position in the text; the first non-zero
// position found (so the order of `chars` matters, not the order in the text).
int FindAnyChar(std::string_view text, std::string_view chars);
std::string RemoveChars(std::string_view text, std::string_view chars);

// A final separator yields no empty last piece; two in a row yield an empty piece; an empty text
// yields an empty list.
std::unique_ptr<TStringList> SplitText(std::string_view text, char separator);
// As SplitText; with `trimLast` the piece after the last separator is trimmed of blanks.
std::unique_ptr<TStringList> SplitTextTrimLast(std::string_view text, char separator,
                                               bool trimLast);
std::string CharToLineBreaks(std::string_view text, char separator);
// The piece at `index` (from 0); past the last piece, "0".
std::string GetSplitField(std::string_view text, char separator, int index);
// CR LF separated lines joined with `character`; without `keepLast` a final `character` goes.
std::string JoinLinesWithChar(std::string_view text, char character, bool keepLast);
// Index of the first item beginning with `prefix`; -1 when none or when `prefix` is empty.
int FindItemByPrefix(const TStringList& list, std::string_view prefix);

// The trimmed text ending with the path separator ("/"; a final "\" also counts). An empty
// trimmed text raises ERangeError.
std::string EnsureTrailingBackslash(std::string_view text);

// Fill prefixed until the text is at least `width` long, then its last `width` characters.
std::string PadLeft(std::string_view text, int width, std::string_view fill);
// Fill appended until the text is at least `width` long, then its first `width` characters.
std::string PadRight(std::string_view text, int width, std::string_view fill);

// Year as is, month and day in two digits: with "-" the XML date form.
std::string DateToYmdText(TDateTime date, std::string_view separator);
// Hours, minutes and seconds without leading zeros.
std::string TimeToHmsText(TDateTime time, std::string_view separator);

// Two passes of TSimpleCrypt: first with `fixedKey`, then with the 15 characters of `keySource`
// after its first one (the per-user key built from the key file's digest).
std::string EncryptText(std::string_view text, std::string_view keySource,
                        std::string_view fixedKey);
std::string DecryptText(std::string_view text, std::string_view keySource,
                        std::string_view fixedKey);

// The text as UTF-8 with its terminating zero: `Bytes` is zero-filled and one byte longer than
// `Length`, which counts the UTF-8 bytes including the terminating zero. A caller writing a file
// writes Length - 1 bytes (no BOM).
struct TUtf8Buffer {
    std::vector<char> Bytes;
    int Length = 0;
};
TUtf8Buffer AnsiToUtf8Buffer(std::string_view text);

// Sets the value of `name` in a list of name=value lines: a new line when the name has no
// value yet, the first line of the name replaced otherwise, removed when `value` is empty.
void SetNameValue(TStringList& list, std::string_view name, std::string_view value);

// A mail address as the compose form and the support-contact program accept it: the text holds
// "@" and its first "@" is followed by at least one more character of the trimmed text. Several
// addresses in one text pass when the first "@" is not the last character.
bool IndirizzoMailValido(std::string_view text);
