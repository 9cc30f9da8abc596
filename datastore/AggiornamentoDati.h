// The first stage of the data upgrade: every table file of the installation, shared and per
// company, and the two tables inside every document file are brought to the program's table
// designs (fields the file lacks are added, rows move by field name), then the data version
// "3.8.8" is written. Missing files are skipped. An exception ends the stage before the data
// version is written; the data module's caller reports it and the next start asks again.
#pragma once

class TDC;

// The whole stage, over the companies of TabellaDitta (loaded here) and the shared folder.
void AggiornaTabelleDati(TDC& dc);
// The tables of one data folder: the company's (shared false) or the shared one.
void AggiornaTabelleDitta(TDC& dc, bool condivisa);
// The document files of the current company: "Articoli.aft" and "Cliente.cft" in each.
void ConvertiDocumentiAzienda(TDC& dc);
