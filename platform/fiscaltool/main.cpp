// The launcher the program finds as "java": "-jar <jar> <properties> [<password> <PIN>]".
#include <cstdio>
#include <cstring>
#include <string>

#include <QCoreApplication>

#include "platform/base/Paths.h"
#include "platform/fiscaltool/Strumento.h"

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[1], "-jar") != 0) {
        std::fprintf(stderr,
                     "Uso: java -jar <strumento.jar> <file delle proprietà> "
                     "[<password> <PIN>]\n");
        return fiscaltool::DatiErrati;
    }
    fiscaltool::Avvio avvio;
    // The arguments come in the system's UTF-8; the tool works in the program's text.
    avvio.jar = ProgramPath(argv[2]);
    avvio.proprieta = ProgramPath(argv[3]);
    // The secrets are taken, then wiped from the argument memory that other users of the
    // system can read through the process table.
    for (int i = 4; i < argc && i < 6; ++i) {
        (i == 4 ? avvio.password : avvio.pin) = ProgramPath(argv[i]);
        std::memset(argv[i], '*', std::strlen(argv[i]));
    }
    QCoreApplication app(argc, argv);
    return fiscaltool::Esegui(avvio);
}
