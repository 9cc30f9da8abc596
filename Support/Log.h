// Logs: TLog appends dated lines to a daily file "Log_<year>_<month>_<day>.log" (the day of
// the object's creation) in its folder; the trace log is one process-wide TLog in the per-user
// "app_logs" folder, started only when the program runs with "-log", that records
// "Entering '<file> at line <n>-><text>" lines. The viewer of listed lines is in LogViewer.h.
//
// Every entry opens, appends and closes the file by itself, so logs on one file interleave by
// line and no lock is needed. A file that cannot be opened drops the entry silently.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/StringList.h"

class TLog {
public:
    explicit TLog(std::string_view folder);
    const std::string& FileName() const { return fileName_; }
    // One entry stamped with the current date and time.
    bool Write(std::string_view text);
    // One entry per line, all with one stamp.
    bool WriteList(const TStringList& lines);

private:
    std::string fileName_;
};

// Sets the trace level and starts the trace log in `folder` unless it runs already.
void InitTraceLog(std::string_view folder, int level);
// Starts the trace log in the per-user "app_logs" folder when an argument is exactly "-log";
// returns whether it runs.
bool InitTraceLogFromCommandLine(const std::vector<std::string>& arguments);
// Writes a trace entry when the trace log runs and `level` is at most the trace level.
void TraceLog(std::string_view sourceFile, int line, std::string_view text, int level);
// The trace log, or nullptr when it was not started.
const TLog* TraceLogFile();
// Stops the trace log (the program never does; tests start afresh).
void FreeTraceLog();
