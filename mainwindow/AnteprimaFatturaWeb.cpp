// The main window's report-format download: the download viewer "Trillo" of the program
// folder's "ReportUpdater" folder, started from an argument vector (never a shell) with the
// maker's tab list and the shared "ReportUpdates" folder, and waited for with the window
// responsive. What it downloaded is installed when a company is next opened.
#include "Support/Cartelle.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "mainwindow/AnteprimaFattura.h"
#include "platform/base/Paths.h"
#include "platform/system/Processes.h"

#define ZV_TRACCIA() TraceLog("AnteprimaFattura", __LINE__, "", 1)

int TFormAnteprimaFattura::AvviaTrillo() {
    const std::string cartella = PathJoin(AppDir(), "ReportUpdater");
    const std::string programma = PathJoin(cartella, "Trillo");
    // With no web service set the viewer gets an empty address and fetches nothing.
    const std::vector<std::string> argomenti = {
        programma, IndirizzoServizio("applications/zelvanovantix/tab_list.txt"),
        SharedSubDir("ReportUpdates")};
    int errore = 0;
    const pid_t pid = sysprocess::Start(argomenti, cartella, errore);
    if (pid <= 0) {
        ShowSystemErrorBox(this, "Scarica formati", programma, errore);
        return -1;
    }
    return sysprocess::Wait(pid);
}

void TFormAnteprimaFattura::PopScaricaFormatiClick() {
    ZV_TRACCIA();
    if (AvviaTrillo() > 0)
        MsgInfo("MsgInfo.MustRestart",
                "Le modifiche apportate saranno attivate al prossimo avvio di ZelvanoVantix.");
}
