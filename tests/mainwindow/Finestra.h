// The main window on a data folder of its own (the data-module tests' folder with the
// installed language file), with the services reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Support/Sistema.h"
#include "documents/CollegamentoDati.h"
#include "documents/TipologieDocumento.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/Codec.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "registries/DicitureStampa.h"
#include "tests/datastore/DataFolder.h"

class FinestraTest : public DataFolderTest {
protected:
    using DataFolderTest::DataFolderTest;

    void SetUp() override {
        DataFolderTest::SetUp();
        setenv("XDG_CONFIG_HOME", EncodeSystemPath(dir_.File("config")).c_str(), 1);
        // The installed language file, which the window's texts are translated from.
        WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
        // The shipped templates, as the program's first start installs them: the window shows
        // the blank one while no document is open.
        InstallaFormatiDistribuiti(ZV_PROGRAM_DIR, Shared());
        ServiziAnteprima() = {};
    }
    void TearDown() override {
        finestra.reset();
        // A test that linked the data module leaves the types table pointing into it.
        ImpostaTabellaTipologie(nullptr);
        ServiziAnteprima() = {};
        SetDesktopOpener(nullptr);
        DataFolderTest::TearDown();
    }
    // The companies file, each company with a template of its own (of a type no document has,
    // so no style list shows it), so that opening one asks nothing about the common templates.
    void ScriviDitte(std::initializer_list<std::pair<const char*, std::set<std::string>>> ditte) {
        DataFolderTest::ScriviDitte(ditte);
        for (const auto& [nome, flags] : ditte)
            WriteFileAtomically(Shared() + nome + "/Report/ZZ.Aziendale.frf", "");
    }
    void CreaFinestra(std::vector<std::string> argomenti = {}) {
        finestra = std::make_unique<TFormAnteprimaFattura>(std::move(argomenti));
    }
    // Shows the window and runs the event loop until the deferred start-up has finished.
    bool Avvia() {
        bool fatto = false;
        auto prima = finestra->OnAvvioCompletato;
        finestra->OnAvvioCompletato = [&] {
            if (prima) prima();
            fatto = true;
        };
        finestra->resize(1000, 640);
        finestra->show();
        QElapsedTimer t;
        t.start();
        while (!fatto && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return fatto;
    }
    // The window started over the one company `ditta`, as the program's start-up leaves it: the
    // data module made and linked to the document rules, the types loaded before the company,
    // the default print wordings loaded (LiberaDicitureDefault frees them). False when the start
    // did not finish.
    bool AvviaSuDitta(const char* ditta) {
        FormatSettings = TFormatSettings::Italian();
        ScriviDitte({{ditta, {}}});
        Crea();
        CollegaModuloDati(*dc);
        InizializzaTipologieDocumenti();
        CaricaDicitureDefault();
        CreaFinestra();
        return Avvia();
    }
    std::set<std::string> VociAbilitate() {
        std::set<std::string> nomi;
        for (TMenuItem* v : finestra->findChildren<TMenuItem*>())
            if (v->isEnabled()) nomi.insert(S(v->objectName()));
        return nomi;
    }
    std::unique_ptr<TFormAnteprimaFattura> finestra;
};
