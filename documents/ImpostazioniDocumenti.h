// Keeps the decimals of the amount rules in step with the program-wide settings: taken when
// linked and again after every load of the settings (start-up, settings dialog closed).
#pragma once

// Called once at start-up, after the settings are first loaded; later calls do nothing.
void CollegaImpostazioniDocumenti();
