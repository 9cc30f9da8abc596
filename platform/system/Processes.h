// Starting programs from an argument vector, never through a shell, so that no path, address
// or name can change what runs; waiting for their end with the event loop running; or letting
// them run with a thread of their own collecting their end.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace sysprocess {

// A path with execute permission, or a bare name found on PATH as the shell would find it.
bool IsProgram(const std::string& file);

// Starts arguments[0] (looked up on PATH when it has no "/") with the arguments, in `folder`
// (empty: the current one). The arguments are the program's text; they reach the program in
// the system's UTF-8 (a path through SystemPath). Returns the process id, or 0 with `error`
// set to the system's error number.
pid_t Start(const std::vector<std::string>& arguments, const std::string& folder, int& error);

// Nobody waits for the process: its end is collected by a thread of its own.
void Release(pid_t pid);

// Waits for the process to end and returns its exit code; -1 when it died of a signal or
// `stop` said to stop waiting (the process then goes on by itself and is released). While an
// application object exists its event loop keeps running; `stop` is asked between its turns.
int Wait(pid_t pid, const std::function<bool()>& stop = {});

}  // namespace sysprocess
