// Report templates by document type and style: the file names, the style list of the format
// combo, the preferred style of a type, and the templates of a company.
//
// A template is "<type>.<style>.frf". The style "Predefinito" (compared exactly) is the shipped,
// read-only default of each type and lives in the shared data folder's "Default/" with the
// blank "Empty.frf"; every other style lives in the company folder, shared data folder +
// the company's short name + "/Report/". The shared "Report/" folder holds the common styles
// that a company without templates may copy. File names are found without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TDataSet;

inline constexpr const char* StilePredefinito = "Predefinito";
inline constexpr const char* VoceCreaNuovo = "Crea nuovo";

class TFormatiStampa {
public:
    // `cartellaCondivisa`: the shared data folder; `azienda`: the current company's short name
    // (DenominazioneBreve), made safe for a path.
    TFormatiStampa(std::string cartellaCondivisa, std::string_view azienda);

    // The template of a style and type (no check that it exists). "Default/" is created when
    // missing.
    std::string FileFormatoStampa(std::string_view stile, std::string_view tipo) const;
    // Shared: the shared "Report/" (created when missing); else the company's "Report/" (not
    // created).
    std::string CartellaFormatiStampa(bool condivisa) const;
    // The styles of a type in the company folder, sorted, each once: the files whose part before
    // the first "." is the type (without regard to case). A file with more dots
    // ("FT.Nuovo.rev2.frf") is listed under all of its name between the type and ".frf"
    // ("Nuovo.rev2"), so that the style leads back to that same file.
    std::vector<std::string> ElencoFormatiStampa(std::string_view tipo) const;
    // The entries of the format combo: "Predefinito", the type's styles, "Crea nuovo".
    std::vector<std::string> VociStile(std::string_view tipo) const;
    // True when the company folder holds no template.
    bool AziendaSenzaFormati() const;
    // Copies the shared "Report/" tree into the company folder (made with its parents),
    // replacing files of the same name; the number of files that failed to copy.
    int ImportaFormatiComuni() const;

private:
    std::string condivisa_;
    std::string azienda_;
};

// The index in `voci` of a type's preferred style: the style of the first row of `formati`
// (TabellaFormati, may be null) whose Tipologia is the type, else the style from the settings
// ("FormatiStampa"/"FormatoStampa" + type, passed in), else 0. A style counts only when an
// entry holds exactly its text.
int IndiceFormatoPredefinito(const std::vector<std::string>& voci, TDataSet* formati,
                             std::string_view tipo, const std::string& stileImpostato);

// A style name the user may make: not empty, no ".", nothing a file name cannot hold, not
// "Predefinito" nor "Crea nuovo".
bool StileValido(std::string_view stile);

// Copies the templates shipped with the program (`distribuiti`: its "Default/" and "Report/"
// folders, and the custom summaries of "CustomRieps/") into the shared data folder's, never
// replacing a file that is already there; the number of files that failed to copy.
int InstallaFormatiDistribuiti(const std::string& distribuiti,
                               const std::string& cartellaCondivisa);
// "Ripristina tutti i formati": the shipped templates replace the files of the same name in the
// shared "Default/" and "Report/"; templates made after the installation stay. The number of
// files that failed to copy.
int RipristinaFormatiDistribuiti(const std::string& distribuiti,
                                 const std::string& cartellaCondivisa);

// The questions and refusals around the templates, through the keyed message boxes.
//
// After a company is opened: when its folder holds no template, asks whether to copy the
// common ones and copies them on Yes; true when they were copied.
bool VerificaFormatiAzienda(const TFormatiStampa& formati);
// "Ripristina tutti i formati": with the shipped templates there, asks for confirmation and
// restores them on Yes (true); without them, says so.
bool RipristinaFormati(const std::string& distribuiti, const std::string& cartellaCondivisa);
// "Formato" on the format combo's entry `indice`: the default style (index 0 or none) cannot be
// edited, which is said; true for an editable style.
bool FormatoModificabile(int indice);
