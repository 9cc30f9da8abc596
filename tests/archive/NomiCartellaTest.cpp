// A document folder's names found without regard to case follow every change another program
// makes between two looks: a file renamed to another case, created, removed, or the folder
// itself replaced; the look into another folder reads that one.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "archive/NomiCartella.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "tests/testkit/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Another program's rename, by the file system's names as spelled (SystemPath would find the
// existing entry in any case).
void Rinomina(const std::string& da, const std::string& a) {
    ASSERT_EQ(std::rename(EncodeSystemPath(da).c_str(), EncodeSystemPath(a).c_str()), 0) << da;
}

TEST(NomiCartella, NamesFollowEveryChangeBetweenTwoLooks) {
    TempDir dir("città");
    const std::string ft = dir.File("FT/");
    const std::string altra = dir.File("NC/");
    WriteFileAtomically(ft + "Doc5 - Società Caffè (3-2-2018).zvt", "5");
    WriteFileAtomically(altra + "DOC1 - ROSSI (3-2-2018).ZVT", "1");
    TNomiCartella nomi;
    struct Passo {
        const char* nome;
        std::function<void()> cambia;
        const char* cartella;
        const char* cercato;
        const char* trovato;
    };
    const Passo passi[] = {
        {"as read", [] {}, "FT/", "DOC5 - SOCIETÀ CAFFÈ (3-2-2018).ZVT",
         "Doc5 - Società Caffè (3-2-2018).zvt"},
        {"a name never there", [] {}, "FT/", "doc6 - bianchi (3-2-2018).zvt",
         "doc6 - bianchi (3-2-2018).zvt"},
        {"renamed to another case",
         [&] {
             Rinomina(ft + "Doc5 - Società Caffè (3-2-2018).zvt",
                      ft + "DOC5 - società caffè (3-2-2018).ZVT");
         },
         "FT/", "doc5 - Società Caffè (3-2-2018).zvt", "DOC5 - società caffè (3-2-2018).ZVT"},
        {"created", [&] { WriteFileAtomically(ft + "Doc6 - Bianchi (3-2-2018).ZVT", "6"); }, "FT/",
         "doc6 - bianchi (3-2-2018).zvt", "Doc6 - Bianchi (3-2-2018).ZVT"},
        {"removed", [&] { fs::remove(EncodeSystemPath(ft + "Doc6 - Bianchi (3-2-2018).ZVT")); },
         "FT/", "doc6 - bianchi (3-2-2018).zvt", "doc6 - bianchi (3-2-2018).zvt"},
        {"another folder", [] {}, "NC/", "Doc1 - Rossi (3-2-2018).zvt",
         "DOC1 - ROSSI (3-2-2018).ZVT"},
        {"back, changed while away",
         [&] { WriteFileAtomically(ft + "DOC7 - VERDI (3-2-2018).ZVT", "7"); }, "FT/",
         "Doc7 - Verdi (3-2-2018).zvt", "DOC7 - VERDI (3-2-2018).ZVT"},
        {"the folder replaced",
         [&] {
             fs::remove_all(EncodeSystemPath(ft));
             WriteFileAtomically(ft + "doc8 - neri (3-2-2018).zvt", "8");
         },
         "FT/", "Doc8 - Neri (3-2-2018).zvt", "doc8 - neri (3-2-2018).zvt"},
        {"gone with it", [] {}, "FT/", "Doc7 - Verdi (3-2-2018).zvt",
         "Doc7 - Verdi (3-2-2018).zvt"},
    };
    for (const Passo& p : passi) {
        SCOPED_TRACE(p.nome);
        p.cambia();
        EXPECT_EQ(nomi.Trova(dir.File(p.cartella), p.cercato), p.trovato);
    }
}

}  // namespace
