// The main window's health-expense export: the choice of mode, file and operation, the
// selection of the documents in the document list, the collection of the selected documents of
// the current row's type and year, and the export in the chosen mode.
#pragma once

#include <functional>

class QWidget;
class TArchivioDocumenti;

// `chiudiDocumento` closes the shown document before the collection reads the archive.
void EsportaSistemaTS(QWidget* owner, TArchivioDocumenti& archivio,
                      const std::function<void()>& chiudiDocumento);
