#include "mainwindow/RigaDiComando.h"

#include "platform/base/SysUtils.h"

std::string TestoRichiesta(std::string_view testo) {
    std::string t = Trim(testo);
    if (!t.empty() && t.front() == '"') {
        std::string s = AnsiDequotedStr(t, '"');
        // An unclosed quote leaves the text as it was; a closed one drops what follows.
        return s;
    }
    return t;
}

std::vector<std::string> RichiesteApertura(const std::vector<std::string>& argomenti) {
    std::vector<std::string> richieste;
    for (const std::string& a : argomenti) {
        const std::string t = Trim(a);
        if (t.compare(0, PrefissoApertura.size(), PrefissoApertura) != 0) continue;
        richieste.push_back(TestoRichiesta(t.substr(PrefissoApertura.size())));
    }
    return richieste;
}
