// The folders this platform keeps for a program: the user's home, the per-user data folder of
// the XDG rules ($XDG_DATA_HOME when absolute, else ~/.local/share), the XDG user folders for
// documents and the desktop (else ~/Documents and ~/Desktop), the running executable, and the
// temporary folder ($TMPDIR when absolute, else /tmp). Texts are the program's 8-bit text, as
// every path is (converted from the system's names through ProgramPath); "" when the platform
// cannot tell. Nothing is created.
#pragma once

#include <string>

namespace sysfolders {

std::string Home();
// Without a trailing "/".
std::string UserData();
std::string Documents();
std::string Desktop();
// The path of the running executable.
std::string Executable();
// As the setting gives it, possibly with a trailing "/".
std::string Temp();

}  // namespace sysfolders
