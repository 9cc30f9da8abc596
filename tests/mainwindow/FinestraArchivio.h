// The real main window over a company with an archive: the archive tests' data folder with the
// language file and the shipped templates installed, the archive showing and closing documents
// in the window as the program's start-up wires it, and a scripted user.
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

template <class Ui = ScriptedUi>
class FinestraArchivioTest : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
        WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
        InstallaFormatiDistribuiti(ZV_PROGRAM_DIR, Shared());
        ServiziAnteprima() = {};
        ImpostaServiziAnagrafiche(&registri);
        PrimaDellaFinestra();
        finestra = std::make_unique<TFormAnteprimaFattura>();
        TFormAnteprimaFattura* f = finestra.get();
        archivio->ChiudiDocumento = [f] { f->ChiudiDocumento(); };
        archivio->VisualizzaDocumento = [f](int numero, const std::string& modificatore,
                                            const std::string& denominazione, TDateTime data) {
            f->VisualizzaDocumento(numero, modificatore, denominazione, data);
        };
    }
    void TearDown() override {
        finestra.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServiziAnteprima() = {};
        ImpostaServiziAnagrafiche(nullptr);
        ArchivioTest::TearDown();
    }
    // Runs before the window is made (files its menus are built from).
    virtual void PrimaDellaFinestra() {}
    // The name of the customer in the current-document tables, "<none>" when they are empty.
    std::string ClienteCaricato() {
        TvekMemTable& t = dc->TabellaClienteInFattura;
        if (!t.Active()) return "<none>";
        t.First();
        return t.Eof() ? std::string("<none>") : t.FieldByName("Denominazione")->AsString();
    }

    Ui ui;
    TServiziRegistri registri;
    std::unique_ptr<TFormAnteprimaFattura> finestra;
};
