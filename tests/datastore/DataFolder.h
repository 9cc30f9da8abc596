// A data folder for the data-module tests: a program folder with the installed settings
// template and a start store that puts the shared data folder inside a fresh temporary
// folder, the per-user folders there too, and the two data modules built on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Support/Cartelle.h"
#include "Support/Cifratura.h"
#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/TableDesigns.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

class DataFolderTest : public testing::Test {
protected:
    DataFolderTest() = default;
    // The whole test below a folder of that name (the program's text, as "città"): the roads
    // it takes go through the platform's path conversion.
    explicit DataFolderTest(std::string_view sottocartella) : dir_(sottocartella) {}

    void SetUp() override {
        setenv("XDG_DATA_HOME", EncodeSystemPath(dir_.File("xdg")).c_str(), 1);
        SetAppDir(dir_.File("app/"));
        SetCommonAppDataDir(dir_.File("common/"));
        WriteFileAtomically(dir_.File("app/Config/Settings.tpl"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Config/Settings.tpl"));
        WriteFileAtomically(dir_.File("app/Config/Brumelta/ZelvanoVantix3.ini"),
                            "[Avvio]\r\nSharedDir=" + Shared() + "\r\n");
    }
    void TearDown() override {
        dc.reset();
        vantix.reset();
        SetAppDir("");
        SetCommonAppDataDir("");
        SetFixedCipherKey("");
    }

    std::string Shared() const { return dir_.File("shared/"); }

    void Crea(TOpzioniDC opzioni = {}) {
        vantix = std::make_unique<TDcVantix>();
        dc = std::make_unique<TDC>(*vantix, std::move(opzioni));
    }

    // Writes a file of the table's design with the given rows (field name, value).
    void ScriviTabella(
        const std::string& percorso, const char* tabella,
        std::initializer_list<std::initializer_list<std::pair<const char*, Variant>>> righe) {
        auto t = CreateDesignedTable(tabella);
        if (!t->Active()) t->Open();
        for (const auto& riga : righe) {
            t->Append();
            for (const auto& [campo, valore] : riga) t->FieldByName(campo)->SetAsVariant(valore);
            t->Post();
        }
        ForceDirectories(ExtractFilePath(percorso));
        TvekBinaryStreamFormat formato;
        t->SaveToFileViaFormat(percorso, &formato);
    }

    // The companies file with one row per company; each company has the named flags set.
    void ScriviDitte(std::initializer_list<std::pair<const char*, std::set<std::string>>> ditte) {
        auto t = CreateDesignedTable("TabellaDitta");
        int ordine = 0;
        for (const auto& [nome, flags] : ditte) {
            t->Append();
            t->FieldByName("DenominazioneBreve")->SetAsString(nome);
            t->FieldByName("Ordine")->SetAsInteger(++ordine);
            for (const std::string& f : flags) t->FieldByName(f)->SetAsBoolean(true);
            t->Post();
        }
        ForceDirectories(Shared() + "Data/");
        TvekBinaryStreamFormat formato;
        t->SaveToFileViaFormat(Shared() + "Data/Ditta.DAT", &formato);
    }

    // Positions the companies table on a company and opens it.
    void Apri(const char* azienda) {
        ASSERT_TRUE(dc->TabellaDitta.Locate("DenominazioneBreve", Variant(azienda), 0)) << azienda;
        dc->CaricaTabelleAzienda();
    }

    std::set<std::string> File(const std::string& cartella) {
        std::set<std::string> nomi;
        for (const std::string& n : ListFolder(cartella, "*", true, true)) nomi.insert(n);
        return nomi;
    }

    static std::vector<std::string> Colonna(TDataSet& t, const char* campo) {
        std::vector<std::string> valori;
        t.First();
        while (!t.Eof()) {
            valori.push_back(t.FieldByName(campo)->AsString());
            t.Next();
        }
        return valori;
    }

    TempDir dir_;
    std::unique_ptr<TDcVantix> vantix;
    std::unique_ptr<TDC> dc;
};
