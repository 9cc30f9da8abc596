// Start-up of the program's settings: the start store (program folder's "Config", section
// "Avvio" only) and the user store (user folder's "Config", keyed by "Support.dat"), both named
// "Brumelta\ZelvanoVantix3"; the choice of the user folder and of the shared data folder with
// the functions naming their sub-folders (each creates what it names, every folder text ends
// with "/"); the per-user key file; the program-wide settings; and the registration point of
// the mail sender used by error reports.
//
// Stores and folders are set up on the main thread. The program-wide settings are replaced as a
// whole under a lock, so a worker thread always reads one consistent snapshot.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Support/Configurazione.h"
#include "Support/ExceptSender.h"

inline constexpr std::string_view NomeConfigurazione = "Brumelta\\ZelvanoVantix3";
// The start-store setting holding the fixed key of enciphered values.
inline constexpr std::string_view SezioneAvvio = "Avvio";
inline constexpr std::string_view ChiaveCifraturaKey = "ChiaveCifratura";

// The program-wide settings, each named after its key.
struct TImpostazioniGlobali {
    std::string Lingua = "Italiano";
    std::string ServerSMTP;
    std::string PortaSMTP = "smtp";
    std::string Username;
    // Deciphered.
    std::string Password;
    std::string Valuta = "€.";
    bool AvvisoAllarmi = false;
    bool AvvisoAllarmiBalloon = false;
    bool ModoAgenti = false;
    int DecimaliTotali = 2;
    int DecimaliPrezzi = 2;
    int DecimaliArticoli = 2;
    int DecimaliTotaliRiga = 2;
    int DecimaliSconti = 2;
    bool CorreggiScorporo = false;
    // Why the mail password could not be read (key file replaced or missing); empty when it
    // was read. The password is then empty and must be entered again.
    std::string ErrorePassword;
};

// A copy of the settings as last loaded; thread-safe.
TImpostazioniGlobali ImpostazioniGlobali();

// InitConfigurazioni(NomeConfigurazione), then LoadSettings.
void InitSettings();
// Makes both stores and chooses the user folder; the fixed cipher key is taken from the start
// store ("Avvio"/"ChiaveCifratura", default the built-in key).
void InitConfigurazioni(std::string_view name);
void FreeConfigurazioni();
TConfigurazione* GetConfigurazione();
TConfigurazione* GetConfigurazioneAvvio();

// Reads the program-wide settings from the user store, applies the display of control hints
// and calls the handlers registered below.
void LoadSettings();
// Handlers of higher subsystems run after every LoadSettings (the data module sets the display
// format of its amount fields from the decimals here).
using TSettingsLoadedHandler = std::function<void(const TImpostazioniGlobali&)>;
// Returns an id for RemoveSettingsLoadedHandler.
int AddSettingsLoadedHandler(TSettingsLoadedHandler handler);
void RemoveSettingsLoadedHandler(int id);
// Whether control hints are shown ("Interfaccia"/"MostraSuggerimenti").
bool MostraSuggerimenti();

// "Utente corrente", "Tutti gli utenti", "Portabile" or "Personalizzata".
std::string UserDataLocationName();
std::string UserDataDir();
std::string UserDataSubDir(std::string_view name);
std::string UserDataTempDir();
std::string UserDataTempSubDir(std::string_view name);
// Fixes the shared data folder ("Avvio"/"SharedDir", else the user folder's "Shared").
std::string InitSharedDir();
std::string SharedDir();
std::string SharedSubDir(std::string_view name);
std::string SmtpCertPath();
std::string TempCertPath();
// The per-user key file; made when missing (random numbers from the system's secure generator,
// readable by its owner only) and never changed afterwards.
std::string SupportDatPath();
// Makes the key file `path` as SupportDatPath does when it is missing; an existing one is
// never changed.
void CreaFileChiave(const std::string& path);

// The mail sender of error reports; not owned.
void SetExceptionMailer(IExceptSender* mailer);
IExceptSender* GetExceptionMailer();
