// The tips library: "Suggeria.so" in the program's "libs" folder, asked for by its Windows name
// "Suggeria.dll". Its one export shows the tip of the day:
//
//   void MostraHintCasuale(void* window, const char* folder, int startup)
//
// `window` is the caller's window handle (parent of the tip window, may be null); `folder` the
// folder of the tip files, Windows-1252, with or without its trailing separator; `startup` is
// non-zero when the program calls it as it starts, where the user may have turned the tips off.
#pragma once

#include <string>
#include <vector>

class QWidget;

using SuggeriaMostraHintCasualeFn = void (*)(void* window, const char* folder, int startup);

namespace suggeria {

// The tips of a folder: every non-empty line of its ".txt" files, files in name order, a line
// starting with ";" being a comment. A tip may use the tags B, I, U and BR.
std::vector<std::string> LeggiSuggerimenti(const std::string& folder);

// What the library remembers between calls, in its own settings file.
struct Stato {
    bool mostraAllAvvio = true;
    int prossimo = -1;  // the tip to show next; -1: none chosen yet (a random one)
};
// The library's settings file: "Suggeria/Suggeria.ini" in the per-user data folder.
std::string FileStato();
Stato LeggiStato(const std::string& file);
// Writes the state through a safe replace; a failure (a read-only folder) is not an error:
// the tips then start again from a random one.
void ScriviStato(const std::string& file, const Stato& stato);

// Shows the tip window modally (through the platform's UI service) unless there are no tips,
// or this is the start-up call and either the program's first start (no state file yet: it is
// written, and the tips begin with the next start) or the user turned the tips off. Returns
// whether it was shown.
bool MostraSuggerimento(QWidget* parent, const std::string& folder, bool avvio,
                        const std::string& fileStato);

}  // namespace suggeria
