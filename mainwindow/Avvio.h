// The program entry: the single-instance guard, the creation of the data modules and of the
// main window in their order, the message loop and the orderly end (the guard released last).
//
// The guard is the named mutex "Brumelta." + the executable's file name, so a copy of the
// program under another name is another instance. Any failure to take it shows "MsgErr.InUse"
// with the system's error number (183 when a running instance holds it) and ends the program
// before anything else is made; nothing is handed to the running instance.
//
// Test hook (never set by the program): with ZV_TEST_RISPONDITORE naming a file, a scripted
// user answers every box, modal form and file choice and drives the windows (CopioneDiProva.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datastore/DataModule.h"
#include "mail/CheckComunicazioniThread.h"
#include "mail/VersionCheckerThread.h"

class TServiziRegistri;

// The whole program; returns its exit code (0).
int WinMain(int argc, char** argv);

// The mutex name of an executable path.
std::string NomeMutex(const std::string& percorsoEseguibile);
// The text of the box shown when the guard cannot be taken.
std::string TestoInUso(int errore);

// What the entry hands the main data module: the arguments and the data version check with
// its upgrade, which converts the archives the document types name (filled before the check).
TOpzioniDC OpzioniModuloDati(const std::vector<std::string>& argomenti);

// The registry windows the data modules and the wizard's pages reach through the registries'
// services: choosing a customer or an item, the VAT rates and the transport presets.
void CollegaServiziRegistri(TServiziRegistri& servizi);

// The start's two web checks (the version and the notices), once each, on threads of their
// own registered as the main window's services; the threads are joined when it ends (each
// within its request's time-out).
class TControlliWeb {
public:
    TControlliWeb() = default;
    ~TControlliWeb();
    TControlliWeb(const TControlliWeb&) = delete;
    TControlliWeb& operator=(const TControlliWeb&) = delete;
    void Collega();
    void Termina();

    std::unique_ptr<TVersionCheckerThread> VerificaVersione;
    std::unique_ptr<TCheckComunicazioniThread> ControlloComunicazioni;
};
