/*
 * Translates between document types with styles and template files, and copies whole sets of
 * templates. Paths are built from the shared folder and company name fixed in the constructor; the
 * style list reads the company folder back into names, and the combo entries put the default first
 * and the create entry last. The preferred index and the editable check both lean on that order.
 * Installing keeps files already present, while importing and restoring replace them. The two
 * functions that ask the user wrap these copies and return whether they went ahead.
 */
#include "mainwindow/stampa/FormatiStampa.h"

#include <algorithm>

#include "Support/Cartelle.h"
#include "Support/Messaggi.h"
#include "datastore/DataModule.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

namespace {

bool StessoTesto(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperCase(std::string(a)) == UpperCase(std::string(b));
}

}  // namespace

TFormatiStampa::TFormatiStampa(std::string cartellaCondivisa, std::string_view azienda)
    : condivisa_(ConSeparatore(std::move(cartellaCondivisa))),
      azienda_(NomeSicuroPerFile(azienda, "cartella dell'azienda")) {}

std::string TFormatiStampa::FileFormatoStampa(std::string_view stile, std::string_view tipo) const {
    const std::string nome = std::string(tipo) + "." + std::string(stile) + ".frf";
    // Compared exactly: "predefinito" in small letters would be looked up in the company folder.
    // Style "Nuovo" of type "FT" gives "FT.Nuovo.frf" there.
    if (stile == StilePredefinito) {
        const std::string cartella = condivisa_ + "Default/";
        ForceDirectories(cartella);
        return cartella + nome;
    }
    return CartellaFormatiStampa(false) + nome;
}

std::string TFormatiStampa::CartellaFormatiStampa(bool condivisa) const {
    if (condivisa) {
        const std::string cartella = condivisa_ + "Report/";
        ForceDirectories(cartella);
        return cartella;
    }
    return condivisa_ + azienda_ + "/Report/";
}

std::vector<std::string> TFormatiStampa::ElencoFormatiStampa(std::string_view tipo) const {
    std::vector<std::string> stili;
    for (const std::string& file : ListFolder(CartellaFormatiStampa(false), "*.frf")) {
        const std::size_t punto = file.find('.');
        // Only the file's part is put in capitals, so `tipo` has to arrive in capitals:
        // "ft.Nuovo.frf" is found for "FT".
        if (punto == std::string::npos || UpperCase(file.substr(0, punto)) != std::string(tipo))
            continue;
        // Between the type and the ".frf" that the mask matched.
        std::string stile = file.substr(punto + 1, file.size() - 4 - punto - 1);
        // For "FT.Nuovo.rev2.frf" the dot is at 2 and the length is 17, so 10 characters are
        // taken: "Nuovo.rev2". The two reserved names are skipped because VociStile adds them
        // itself, and a style "Predefinito" would lead to "Default/" instead of this file.
        if (stile.empty() || stile == StilePredefinito || stile == VoceCreaNuovo) continue;
        // On a file system that tells letter cases apart, "FT.Nuovo.frf" and "FT.NUOVO.frf" can
        // both exist; the first one listed is kept.
        if (std::none_of(stili.begin(), stili.end(),
                         [&](const std::string& s) { return StessoTesto(s, stile); }))
            stili.push_back(std::move(stile));
    }
    std::stable_sort(stili.begin(), stili.end(), [](const std::string& a, const std::string& b) {
        return UpperCase(a) < UpperCase(b);
    });
    return stili;
}

std::vector<std::string> TFormatiStampa::VociStile(std::string_view tipo) const {
    // The default must stay at index 0: IndiceFormatoPredefinito falls back to it and
    // FormatoModificabile refuses it.
    std::vector<std::string> voci{StilePredefinito};
    for (std::string& s : ElencoFormatiStampa(tipo)) voci.push_back(std::move(s));
    voci.emplace_back(VoceCreaNuovo);
    return voci;
}

bool TFormatiStampa::AziendaSenzaFormati() const {
    // Templates of every type count, so a single one is enough to stop the import question.
    return ListFolder(CartellaFormatiStampa(false), "*.frf").empty();
}

int TFormatiStampa::ImportaFormatiComuni() const {
    const std::string azienda = CartellaFormatiStampa(false);
    // CartellaFormatiStampa does not create the company folder, so it is made here before the
    // copy.
    ForceDirectories(azienda);
    return CopyFolder(CartellaFormatiStampa(true), azienda, false);
}

int IndiceFormatoPredefinito(const std::vector<std::string>& voci, TDataSet* formati,
                             std::string_view tipo, const std::string& stileImpostato) {
    auto indice = [&](const std::string& stile) {
        auto it = std::find(voci.begin(), voci.end(), stile);
        return it == voci.end() ? -1 : static_cast<int>(it - voci.begin());
    };
    if (formati != nullptr && formati->Active()) {
        // The scan moves the data set's cursor and leaves it on the matching row, or at the end
        // when none matches.
        for (formati->First(); !formati->Eof(); formati->Next()) {
            if (formati->FieldByName("Tipologia")->AsString() != tipo) continue;
            const int i = indice(formati->FieldByName("Formato")->AsString());
            if (i >= 0) return i;
            // Only the first row of the type counts. When its style is not among the entries, the
            // search goes on with the settings, not with later rows.
            break;
        }
    }
    const int i = indice(stileImpostato);
    return i >= 0 ? i : 0;
}

bool StileValido(std::string_view stile) {
    if (Trim(std::string(stile)).empty() || stile == StilePredefinito || stile == VoceCreaNuovo)
        return false;
    // The dot is refused because it separates type, style and extension in the file name.
    for (char c : stile) {
        // The cast matters where char is signed: the bytes of an accented letter in UTF-8 are
        // negative there and would be refused as control characters.
        if (c == '.' || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|' || static_cast<unsigned char>(c) < 32)
            return false;
    }
    return true;
}

namespace {

// Copies a tree, leaving every file that the target already has (whatever its letter case).
int CopiaSenzaSostituire(const std::string& da, const std::string& a) {
    int falliti = 0;
    for (const std::string& nome : ListFolder(da, "*", true, false)) {
        if (FileExists(a + nome)) continue;
        // Made only when there is a file to copy, so an empty source folder leaves nothing in the
        // target.
        ForceDirectories(a);
        if (!CopyFile(da + nome, a + nome, true)) ++falliti;
    }
    // Subfolders go through the same rule, and their failures add to this level's count.
    for (const std::string& nome : ListFolder(da, "*", false, true))
        falliti += CopiaSenzaSostituire(da + nome + "/", a + nome + "/");
    return falliti;
}

}  // namespace

int InstallaFormatiDistribuiti(const std::string& distribuiti,
                               const std::string& cartellaCondivisa) {
    int falliti = 0;
    for (const char* cartella : {"Default/", "Report/", "CustomRieps/"}) {
        const std::string da = ConSeparatore(distribuiti) + cartella;
        // A folder absent from the shipped set is skipped and does not count as a failure.
        if (DirectoryExists(da))
            falliti += CopiaSenzaSostituire(da, ConSeparatore(cartellaCondivisa) + cartella);
    }
    return falliti;
}

int RipristinaFormatiDistribuiti(const std::string& distribuiti,
                                 const std::string& cartellaCondivisa) {
    int falliti = 0;
    // "CustomRieps/" is installed but not restored, so custom summaries keep their changes.
    for (const char* cartella : {"Default/", "Report/"}) {
        const std::string da = ConSeparatore(distribuiti) + cartella;
        if (DirectoryExists(da))
            falliti += CopyFolder(da, ConSeparatore(cartellaCondivisa) + cartella, false);
    }
    return falliti;
}

bool VerificaFormatiAzienda(const TFormatiStampa& formati) {
    if (!formati.AziendaSenzaFormati()) return false;
    if (MsgQuestionTitled("MsgQst.NoReportFound",
                          "Non sono stati trovati formati di stampa. Senza importazione, saranno "
                          "disponibili unicamente i formati predefiniti.\nVuoi importare "
                          "ulteriori formati di stampa dai formati comuni?",
                          "Formati di stampa") != 6)
        return false;
    // The count of failed copies is not passed on; true means that the import was run.
    formati.ImportaFormatiComuni();
    return true;
}

bool RipristinaFormati(const std::string& distribuiti, const std::string& cartellaCondivisa) {
    // Tested before the question, so that nobody confirms a restore that has no source. Only
    // "Default" is required; a missing "Report" is passed over later.
    if (!DirectoryExists(ConSeparatore(distribuiti) + "Default")) {
        MsgErrorTitled("MsgErr.CantFindRestore",
                       "Il file di riprisino non è stato trovato. Impossibile procedere con il "
                       "rispristino.",
                       "Errore ripristino");
        return false;
    }
    if (MsgQuestionTitled("MsgQst.ConfirmReportRestore",
                          "Il ripristino dei formati coinvolgerà esclusivamente i formati standard "
                          "del programma. Sono esclusi tutti i moduli creati dopo "
                          "l'installazione. Questa operazione sovrascriverà tutti i moduli di "
                          "stampa standard del programma. Si vuole continuare?",
                          "Conferma ripristino") != 6)
        return false;
    RipristinaFormatiDistribuiti(distribuiti, cartellaCondivisa);
    return true;
}

bool FormatoModificabile(int indice) {
    // A combo without a selection gives -1 and is refused like index 0. The refusal shows a
    // message, so call this on a user action, not as a silent test.
    if (indice > 0) return true;
    MsgError("MsgErr.PredefinedReadOnly",
             "Il report predefinito non è modificabile. Per poter personalizzare il layout di "
             "stampa, selezionare un report differente.");
    return false;
}
