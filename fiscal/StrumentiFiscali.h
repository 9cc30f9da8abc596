// The runners of the two outside fiscal tools: the electronic-invoice tool "Brixel.jar" of the
// program folder's "FatturaFe" and the health-expense tool "Calvora.jar" of "SistemaTs", both
// started through the Java launcher that CercaJava finds from the configured Java path. The
// program talks to a tool only through a properties file written before the run, the argument
// vector, the exit code (100 success, anything else failure, -1 when nothing started) and the
// result files the tool writes in its work folder.
//
// What the callers of the sending, the outcomes and the health-expense functions rely on:
// - EseguiStrumentoFe writes "FatturaFe.properties" (RighePropertiesFe, CR LF, mode 0600) in
//   the work folder "FatturaFeTemp" of the shared data folder, deletes the result file
//   "FatturaFe_Scambio.txt" there, runs
//       <launcher> -jar <FatturaFe/Brixel.jar> <properties> <password> <PIN>
//   and answers the exit code. The error detail, when the tool writes one, is
//   "FatturaFe_DettagliErrore.txt" of the same folder.
// - EseguiStrumentoTs writes the caller's lines (secrets included) to "SistemaTS.properties"
//   of a per-user folder of mode 0700, never the shared one, deletes "SistemaTS_Scambio.txt"
//   of the work folder "SistemaTsTemp", runs
//       <launcher> -jar <SistemaTs/Calvora.jar> <properties>
//   deletes the properties file once the tool has ended and answers the exit code.
// - A launcher that is not found is warned about ("MsgWarn.FileNonTrovato") and started all
//   the same; a start failure shows its box and answers -1.
//
// Every argument goes as one element of the vector, never through a shell, so no path, address
// or password can change what runs. Password and PIN are never logged or shown: the displayed
// form of a command line masks them. The runs are on the main thread; while a tool runs the
// windows keep painting but take no input, so no other command can start meanwhile.
#pragma once

#include <string>
#include <vector>

class TDataSet;

// The result of the launcher search: the first candidate that exists as a file, else the last
// candidate with Trovato false.
struct TJavaTrovato {
    std::string Percorso;
    bool Trovato = false;
};
// Candidates: the path itself, path + "/bin/java", path + "/java"; an empty path finds none.
TJavaTrovato CercaJava(const std::string& percorso);

// The configured Java path: PathJava of the current row of the health-expense settings table
// when that is open and not empty, else "PercorsoJava" of section "FatturaElettronica".
// Without a table the program's data module (when there is one) is asked.
std::string PercorsoJava(TDataSet* tabellaSistemaTS);
std::string PercorsoJava();

// The launcher that the program installs with itself: "fiscaltool/bin/java" of the program
// folder, our own tool speaking the protocol of both jars.
std::string JavaInstallato();
// At start-up: an empty "PercorsoJava" is set to the installed launcher, so a fresh
// installation finds a tool without any setting. A path the user set stays as it is.
void ImpostaJavaPredefinito();

// The exchange system's certified-mail address of a first sending ("IndirizzoPecSdi") and the
// sender addresses whose mails are its answers ("MittentiPecSdi", comma separated), both of
// section "FatturaElettronica", empty by default: the exchange system assigns them.
std::string IndirizzoPecSdi();
std::string MittentiPecSdi();

// Folders and files of the tools; each folder is created when missing.
std::string PercorsoFatturaFe(const std::string& nomeFile);
std::string PercorsoTempFatturaFe(const std::string& nomeFile);
std::string PercorsoSistemaTS(const std::string& nomeFile);
std::string PercorsoTempSistemaTS(const std::string& nomeFile);
// The per-user folder (mode 0700) of the health-expense properties file.
std::string PercorsoPrivatoSistemaTS(const std::string& nomeFile);

inline constexpr const char* NomeProprietaFe = "FatturaFe.properties";
inline constexpr const char* NomeScambioFe = "FatturaFe_Scambio.txt";
inline constexpr const char* NomeErroreFe = "FatturaFe_DettagliErrore.txt";
inline constexpr const char* NomeProprietaTs = "SistemaTS.properties";
inline constexpr const char* NomeScambioTs = "SistemaTS_Scambio.txt";
// The PIN the unsigned archive (function 6) passes in place of one.
inline constexpr const char* PinSegnaposto = "QBHWNTRZK";

// One run of the electronic-invoice tool.
struct TRichiestaFe {
    // Function 3 to 6 ("TIPO_FUNZIONE").
    int Funzione = 0;
    // "FILE_INPUT" and "FILE_OUTPUT" (functions 4-6: export folder with its final separator,
    // archive path; function 3: empty).
    std::string Ingresso;
    std::string Uscita;
    // Deciphered; they travel only in the argument vector.
    std::string Password;
    std::string Pin;
    // "AMBIENTE=TEST" when set, else "AMBIENTE=PRODUZIONE".
    bool Test = true;
    // "key=value" lines after the common ones, in the function's order.
    std::vector<std::string> RigheAggiuntive;
};

// The lines of "FatturaFe.properties" without line ends: TIPO_FUNZIONE, AMBIENTE, VERBOSE,
// FILE_SCAMBIO, FILE_ERRORE, FILE_INPUT, FILE_OUTPUT, LIBRARY_PATH ("LibreriaFirma"), then the
// additional lines; "\" in the paths written as "/".
std::vector<std::string> RighePropertiesFe(const TRichiestaFe& richiesta);
// The argument vector after the launcher.
std::vector<std::string> ArgomentiFe(const std::string& proprieta, const TRichiestaFe& richiesta);
int EseguiStrumentoFe(const TRichiestaFe& richiesta);

int EseguiStrumentoTs(const std::vector<std::string>& righeProprieta);
// At start-up: a health-expense properties file that a crash left behind is deleted.
void EliminaProprietaTsResidue();

// Writes lines ended by CR LF to a file only its owner can read or write, replacing it whole.
// Raises EFCreateError when it cannot.
void ScriviProprieta(const std::string& percorso, const std::vector<std::string>& righe);

// A command line as it may be shown or logged: every argument after the properties file (the
// password and the PIN) is "***".
std::string RigaComandoMascherata(const std::string& launcher,
                                  const std::vector<std::string>& argomenti);
