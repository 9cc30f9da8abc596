// The report templates that the download viewer leaves in the shared "ReportUpdates" folder and
// the status file "UpdateStatus.chk" of a company's report folder, which records each template
// installed or dismissed with the file time it had. No widgets: the main window asks the user
// and copies.
//
// The status file holds lines "name=value": the template's file name (compared without regard
// to case) and its file time as a 32-bit MS-DOS date-time stamp (date in the high 16 bits:
// (year - 1980) << 9 | month << 5 | day; time in the low 16 bits: hour << 11 | minute << 5 |
// second / 2) written as a signed decimal integer. Other lines are kept as they are; a value
// that is not an integer counts as no entry for its name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"

inline constexpr const char* FileStatoAggiornamenti = "UpdateStatus.chk";

// The stamp of a local date-time (seconds rounded down to even); 0 before 1980.
int StampoDos(TDateTime data);
// The date-time of a stamp; the zero date for a stamp that holds no valid date.
TDateTime DataDaStampoDos(int stampo);
// The file's last-write time at the stamp's two-second resolution; the zero date when missing.
TDateTime DataFile(std::string_view percorso);

// True when the file reads as our template format (data only); a download that does not is
// never offered nor installed.
bool FormatoDiStampaValido(const std::string& percorso);

// The valid templates "*.frf" of `aggiornamenti` newer than what the status list records for them,
// or, without an entry, newer than the file of the same name in `report` (or with no such
// file), in the order of the folder listing.
std::vector<std::string> CandidatiAggiornamento(const TStringList& stato,
                                                const std::string& aggiornamenti,
                                                const std::string& report);
// Records each name with the stamp of its file in `aggiornamenti`, replacing its entry or
// appending a new line.
void RegistraAggiornamenti(TStringList& stato, const std::vector<std::string>& nomi,
                           const std::string& aggiornamenti);
// "Reports." + year "_" month "_" day (not padded) + "." + hh "_" mm "_" ss + ".bkp".
std::string NomeBackupReport(TDateTime adesso);
