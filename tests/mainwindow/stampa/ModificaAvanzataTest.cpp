// The hand-over to the report template editor with a stand-in editor that records what it was
// given: the three arguments, its working folder and the exchange files it found, which read
// back into the tables; what is left once it ended or failed to start; the caller's state.
#include "mainwindow/stampa/ModificaAvanzata.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QWidget>

#include "Support/Cartelle.h"
#include "Support/Settings.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Exception.h"
#include "platform/base/SafeFile.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "reports/Xmldataset.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// The stand-in editor: a shell script in the program folder's "libs" that writes what it got
// into $ZV_TEST_REGISTRO.
constexpr const char* kEditore = R"(#!/bin/sh
r="$ZV_TEST_REGISTRO"
mkdir -p "$r"
echo "$#" > "$r/argc"
for a in "$@"; do printf '%s\n' "$a"; done > "$r/argv"
pwd > "$r/pwd"
cp -R "$3" "$r/copia"
(cd "$3" && find . -type f | sort) > "$r/file"
stat -c '%a %n' "$3" "$3"*/ "$3"*/* > "$r/modi"
)";

std::unique_ptr<TvekMemTable> Tabella(std::initializer_list<const char*> nomi) {
    auto t = std::make_unique<TvekMemTable>();
    t->FieldDefs().Add("Nome", ftString, 32);
    t->FieldDefs().Add("Importo", ftFloat, 0);
    t->Open();
    double importo = 1.5;
    for (const char* nome : nomi) {
        t->Append();
        t->FieldByName("Nome")->SetAsString(nome);
        t->FieldByName("Importo")->SetAsFloat(importo);
        t->Post();
        importo *= 2;
    }
    return t;
}

std::vector<std::string> Righe(const std::string& percorso) {
    TStringList righe;
    righe.LoadFromFile(percorso);
    std::vector<std::string> elenco;
    for (int i = 0; i < righe.Count(); ++i) elenco.push_back(righe[i]);
    return elenco;
}

class ModificaAvanzata : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        programma_ = dir_.File("programma con spazi/");
        SetAppDir(programma_);
        registro_ = dir_.File("registro");
        setenv("ZV_TEST_REGISTRO", registro_.c_str(), 1);
        WriteFileAtomically(programma_ + "libs/Moduvia", kEditore);
        ::chmod((programma_ + "libs/Moduvia").c_str(), 0755);
        modello_ = dir_.File("report della ditta/FT.Mio stile.frf");
        WriteFileAtomically(modello_, "<ZvReport/>");
        lista_ = programma_ + "Moduvia/DataModules.lst";
        WriteFileAtomically(lista_, "DC\r\nAltro\r\nNessuno\r\n../Fuori\r\n");

        dc1_ = Tabella({"Rossi", "Bianchi"});
        dcVuoto_ = Tabella({});
        altro1_ = Tabella({"Verdi"});
        scambio_.TrovaModulo = [this](const std::string& nome) -> std::optional<TModuloScambio> {
            if (nome == "DC")
                return TModuloScambio{{{"Tabella1", dc1_.get()},
                                       {"  ", dcVuoto_.get()},
                                       {"TabellaVuota", dcVuoto_.get()}},
                                      {"ReportDitta", " ReportRighe ", " "}};
            if (nome == "Altro") return TModuloScambio{{{"Tabella1", altro1_.get()}}, {}};
            return std::nullopt;
        };
        cartella_ = UserDataTempSubDir("DataSets");
    }
    void TearDown() override {
        SetAppDir("");
        unsetenv("ZV_TEST_REGISTRO");
    }
    // The files left in the dataset folder.
    std::vector<std::string> Rimasti() const {
        std::vector<std::string> file;
        for (const char* modulo : {"DC", "Altro", "Nessuno"}) {
            const TStringList elenco = ListFiles(cartella_ + modulo + "/*", false, false);
            for (int i = 0; i < elenco.Count(); ++i)
                file.push_back(std::string(modulo) + "/" + elenco[i]);
        }
        return file;
    }

    TempDir dir_;
    std::string programma_, registro_, modello_, lista_, cartella_;
    std::unique_ptr<TvekMemTable> dc1_, dcVuoto_, altro1_;
    TScambioModuvia scambio_;
    QWidget chiamante_;
};

TEST_F(ModificaAvanzata, EditorGetsThreeArgumentsAndTheModulesFiles) {
    bool disabilitato = false;
    scambio_.Avviato = [&](pid_t) { disabilitato = !chiamante_.isEnabled(); };
    scambio_.EseguiEditorReport(modello_, lista_, &chiamante_);

    // Paths with blanks arrive whole, as three arguments, in the template's folder.
    EXPECT_EQ(Righe(registro_ + "/argc"), std::vector<std::string>{"3"});
    EXPECT_EQ(Righe(registro_ + "/argv"), (std::vector<std::string>{modello_, lista_, cartella_}));
    EXPECT_EQ(Righe(registro_ + "/pwd"), std::vector<std::string>{dir_.File("report della ditta")});
    // Two modules with a table of the same name write two files; a blank name writes none; a
    // module without report data sets writes only tables; an unknown one gets its folder only;
    // a name that leads outside gets nothing.
    EXPECT_EQ(Righe(registro_ + "/file"),
              (std::vector<std::string>{"./Altro/Tabella1.dst", "./DC/ReportDitta.dsr",
                                        "./DC/ReportRighe.dsr", "./DC/Tabella1.dst",
                                        "./DC/TabellaVuota.dst"}));
    EXPECT_TRUE(DirectoryExists(cartella_ + "Nessuno"));
    EXPECT_FALSE(DirectoryExists(UserDataTempDir() + "Fuori"));
    // They hold customer data: only the user reaches them.
    for (const std::string& riga : Righe(registro_ + "/modi")) {
        const bool file = riga.find(".ds") != std::string::npos;
        EXPECT_EQ(riga.substr(0, 3), file ? "600" : "700") << riga;
    }
    // The tables read back as they are.
    for (const auto& [percorso, originale] :
         {std::pair{"/copia/DC/Tabella1.dst", dc1_.get()},
          std::pair{"/copia/Altro/Tabella1.dst", altro1_.get()}}) {
        TvekMemTable letta;
        TXMLDataset(&letta).LoadFromFile(registro_ + percorso);
        ASSERT_EQ(letta.RecordCount(), originale->RecordCount()) << percorso;
        letta.First();
        originale->First();
        while (!originale->Eof()) {
            EXPECT_EQ(letta.FieldByName("Nome")->AsString(),
                      originale->FieldByName("Nome")->AsString());
            EXPECT_DOUBLE_EQ(letta.FieldByName("Importo")->AsFloat(),
                             originale->FieldByName("Importo")->AsFloat());
            letta.Next();
            originale->Next();
        }
    }
    EXPECT_EQ(ReadFileBytes(registro_ + "/copia/DC/ReportDitta.dsr"), "");
    // The caller was disabled while the editor ran and is enabled again; nothing is left.
    EXPECT_TRUE(disabilitato);
    EXPECT_TRUE(chiamante_.isEnabled());
    EXPECT_EQ(Rimasti(), std::vector<std::string>{});
}

TEST_F(ModificaAvanzata, EditorThatCannotStartIsSaidAndLeavesNothing) {
    ScriptedUi ui;
    DeleteFile(programma_ + "libs/Moduvia");
    ui.AnswerMessage(IDOK);
    scambio_.EseguiEditorReport(modello_, lista_, &chiamante_);
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().message.kind, TMessageKind::Warning);
    EXPECT_EQ(ui.Last().text.rfind("Trying to open \"" + programma_ + "libs/Moduvia\"\r\n", 0), 0u)
        << ui.Last().text;
    EXPECT_GT(ui.Last().text.size(),
              ("Trying to open \"" + programma_ + "libs/Moduvia\"\r\n").size());
    EXPECT_FALSE(FileExists(registro_ + "/argc"));
    EXPECT_TRUE(chiamante_.isEnabled());
    EXPECT_EQ(Rimasti(), std::vector<std::string>{});
}

TEST_F(ModificaAvanzata, MissingListOrFailedWriteRaiseAfterTheCleanUp) {
    DeleteFile(lista_);
    EXPECT_THROW(scambio_.EseguiEditorReport(modello_, lista_, &chiamante_), EFOpenError);
    EXPECT_TRUE(chiamante_.isEnabled());
    EXPECT_FALSE(FileExists(registro_ + "/argc"));
    EXPECT_EQ(Rimasti(), std::vector<std::string>{});

    // The third exchange file cannot be written: the two before it go too.
    WriteFileAtomically(lista_, "DC\r\n");
    FailingFileLayer guasto(3, 0);
    {
        ScopedFileLayer strato(guasto);
        EXPECT_ANY_THROW(scambio_.EseguiEditorReport(modello_, lista_, &chiamante_));
    }
    EXPECT_GE(guasto.Writes(), 3);
    EXPECT_TRUE(chiamante_.isEnabled());
    EXPECT_FALSE(FileExists(registro_ + "/argc"));
    EXPECT_EQ(Rimasti(), std::vector<std::string>{});
}

}  // namespace
