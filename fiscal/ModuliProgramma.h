// The program's two data modules as the fiscal templates name them: "DC" for TDC and
// "DcVantix" for TDcVantix, each table under its component name. Kept apart from the template
// engine so that the engine needs no data module (its tests give it tables of their own).
#pragma once

#include "fiscal/TemplaterXML.h"

class TDC;

// Every table of both modules; the list refers to the modules' tables and does not own them.
TElencoModuli ModuliProgramma(TDC& dc);
