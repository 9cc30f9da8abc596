// What the main window keeps for its new-document commands: the wizard driver and the context
// the wizard's pages share, made on first use over the data module and the registered archive.
// The commands themselves are members of the window (AnteprimaFatturaDocumenti.cpp).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "documents/ChiaveDocumento.h"
#include "documents/wizard/PaginaWizard.h"
#include "mainwindow/autocomposizione/Autocomposizione.h"

struct TComandiDocumento {
    std::unique_ptr<TAutocomposizione> Driver;
    std::unique_ptr<TContestoWizard> Contesto;
    // The document list of "Da altri documenti": lets the user choose documents, copies their
    // customer and rows into the current-document tables and gives their keys; nullopt when
    // cancelled. The window sets it over the registered archive; unset, the command starts
    // nothing and its menu entries are disabled.
    std::function<std::optional<std::vector<TChiaveDocumento>>()> SelezionaDocumenti;
};
