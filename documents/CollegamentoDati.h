// Hands the data module's tables to the document rules at start-up: the current document, the
// VAT codes, customers, groups and price lists to the totals, and the types table to the
// document types (which then fill the data module's table on first use).
#pragma once

class TDC;

void CollegaModuloDati(TDC& dc);
