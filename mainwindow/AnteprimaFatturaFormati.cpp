// The main window's print formats: "Crea nuovo" of the format combo opens the new-style dialog
// for the current type.
#include <memory>

#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/stampa/CreaNuovoReport.h"
#include "mainwindow/stampa/FormatiStampa.h"

void TFormAnteprimaFattura::CostruisciFormati() {
    CreaNuovoFormato = [this](const std::string& tipo) -> std::string {
        std::unique_ptr<TFormCreaNuovoReport> form(
            TFormCreaNuovoReport::Create(FormatiAzienda(), this));
        return form ? form->ChiediNuovoFormato(tipo) : std::string();
    };
}
