/*
 * The dialogs around the CSV exchanges. The import errors are joined into one text for a read-only
 * memo, while an export first asks for the path and then hands the data set to ImportCSV, so a
 * cancelled dialog returns before anything is written.
 */
#include "reports/CsvForms.h"

#include <QPlainTextEdit>
#include <QPointer>

#include "Support/Controlli.h"
#include "Support/Memo.h"
#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"
#include "reports/ImportCSV.h"

void MostraErroriImportazione(const std::vector<std::string>& errori) {
    TFormMemo* form = Memo::Create();
    if (!form) return;
    form->setWindowTitle(Q("Dettaglio errori in importazione"));
    std::string text;
    // Each line gets its own CR LF, the last one too: "a" and "b" become two terminated lines.
    for (const std::string& e : errori) text += e + "\r\n";
    form->SetText(text);
    form->EditS_Memo->setReadOnly(true);
    // The window frees itself when it closes; one that was never shown is freed here.
    QPointer<TFormMemo> guard(form);
    ShowModal(*form);
    if (guard && !guard->isVisible()) delete guard.data();
}

std::string EsportaCSVConInterfaccia(TDataSet& dataSet, const std::string& interfaccia,
                                     bool intestazione) {
    FileDialogRequest request;
    request.filter = "File CSV (*.csv)|*.CSV|Tutti i file (*.*)|*.*";
    request.defaultExt = "CSV";
    const std::optional<std::string> file = Ui().SaveFile(request);
    if (!file) return {};
    ImportCSV().Esporta(dataSet, interfaccia, *file, intestazione);
    return *file;
}

std::string EsportaCSV(TDataSet& dataSet, bool intestazione) {
    // The empty interface name selects the default one.
    return EsportaCSVConInterfaccia(dataSet, {}, intestazione);
}
