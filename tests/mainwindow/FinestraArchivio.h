// The real main window over a company with an archive: the archive tests' data folder with the
// language file and the shipped templates installed, and the custom-field services the
// program's start installs.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>

#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/SafeFile.h"
#include "registries/ServiziRegistri.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

// `Base` is the archive tests' fixture or one deriving from it. With `archivioNellaFinestra`
// the archive shows and closes its documents in the window, as the program's start-up wires it;
// without, showing a document does nothing, for tests of commands that only open windows.
template <class Base, bool archivioNellaFinestra>
class FinestraSuArchivio : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        setenv("XDG_CONFIG_HOME", this->dir_.File("config").c_str(), 1);
        WriteFileAtomically(this->dir_.File("app/Langs/Italiano.lng"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
        InstallaFormatiDistribuiti(ZV_PROGRAM_DIR, this->Shared());
        ServiziAnteprima() = {};
        ImpostaServiziAnagrafiche(&registri);
        PrimaDellaFinestra();
        finestra = std::make_unique<TFormAnteprimaFattura>();
        if constexpr (archivioNellaFinestra) {
            TFormAnteprimaFattura* f = finestra.get();
            this->archivio->ChiudiDocumento = [f] { f->ChiudiDocumento(); };
            this->archivio->VisualizzaDocumento = [f](int numero, const std::string& modificatore,
                                                      const std::string& denominazione,
                                                      TDateTime data) {
                f->VisualizzaDocumento(numero, modificatore, denominazione, data);
            };
        } else {
            this->archivio->VisualizzaDocumento = [](int, const std::string&, const std::string&,
                                                     TDateTime) {};
        }
    }
    void TearDown() override {
        finestra.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServiziAnteprima() = {};
        ImpostaServiziAnagrafiche(nullptr);
        Base::TearDown();
    }
    // Runs before the window is made (files its menus are built from).
    virtual void PrimaDellaFinestra() {}
    // The name of the customer in the current-document tables, "<none>" when they are empty.
    std::string ClienteCaricato() {
        TvekMemTable& t = this->dc->TabellaClienteInFattura;
        if (!t.Active()) return "<none>";
        t.First();
        return t.Eof() ? std::string("<none>") : t.FieldByName("Denominazione")->AsString();
    }

    // The custom-field dialogue, as the program's start installs it.
    TServiziRegistri registri;
    std::unique_ptr<TFormAnteprimaFattura> finestra;
};

// The window over the archive tests' company, the archive wired to it, with the scripted user
// `Ui`.
template <class Ui = ScriptedUi>
class FinestraArchivioTest : public FinestraSuArchivio<ArchivioTest, true> {
protected:
    Ui ui;
};
