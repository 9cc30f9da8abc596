/*
 * Exports a data set to an Excel worksheet or an HTML table, asking for the file name where the
 * caller gives none. Both ways write a heading row first and then walk the records from First to
 * Eof. The worksheet takes its columns from the field definitions and writes typed cells through
 * TXlsLibrary; the page takes the visible fields and is built as one string before it is written.
 * The Esporta functions that return a text give the file name used, or "" when the user cancelled
 * and nothing was exported.
 */
#include "Support/DataSetExport.h"

#include "platform/base/Exception.h"
#include "platform/base/Html.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/dynlib/XlsLibrary.h"
#include "platform/ui/UiService.h"

namespace {

// The class library's default font, bold for the heading.
constexpr const char* kHeadingFont = "MS Sans Serif,8,Bold,";
constexpr const char* kDataFont = "MS Sans Serif,8,";
constexpr const char* kHeadingBorders = "BorderLeft,BorderRight,BorderTop,BorderBottom,Shaded";
constexpr const char* kDataBorders = "BorderLeft,BorderRight,BorderTop,BorderBottom";

std::string AskFile(const char* ext, const char* filter) {
    FileDialogRequest request;
    request.defaultExt = ext;
    request.filter = filter;
    std::optional<std::string> file = Ui().SaveFile(request);
    return file ? *file : std::string();
}

// Puts a data set back on a remembered record, if it still exists.
class PositionKeeper {
public:
    explicit PositionKeeper(TDataSet& dataSet) : dataSet_(dataSet) {
        // An empty data set has no record to mark; the bookmark then stays empty and Restore does
        // nothing.
        if (!dataSet_.IsEmpty()) bookmark_ = dataSet_.GetBookmark();
    }
    void Restore() {
        if (!bookmark_.empty()) dataSet_.GotoBookmark(bookmark_);
    }

private:
    TDataSet& dataSet_;
    TBookmark bookmark_;
};

}  // namespace

int EsportaDatasetXLS(TDataSet& dataSet, const std::string& fileName) {
    TXlsLibrary xls;
    const TFieldDefs& defs = dataSet.FieldDefs();
    // The extra row is the heading: 3 records need 4 rows. Adding it as 1LL makes the sum 64 bits
    // wide, and the check comes before the library is given the file.
    TXlsLibrary::CheckSheetSize(1LL + dataSet.RecordCount(), defs.Count());
    xls.XlsInit(fileName);
    for (int i = 0; i < defs.Count(); ++i)
        xls.AddStringCell(1, i + 1, kHeadingBorders, kHeadingFont, defs[i].Name);

    // Must be made before First moves the cursor, or the caller's record would be lost.
    PositionKeeper position(dataSet);
    int rows = 0;
    dataSet.First();
    while (!dataSet.Eof()) {
        // Worksheet rows count from 1 and the heading holds row 1, so the first record (rows = 0)
        // goes to row 2 and the third to row 4.
        const int row = rows + 2;
        for (int i = 0; i < defs.Count(); ++i) {
            // Looked up by name, so each value stands under its own heading even if the fields are
            // ordered differently from the definitions.
            const TField* field = dataSet.FieldByName(defs[i].Name);
            switch (defs[i].DataType) {
                case ftString:
                case ftDate:
                case ftTime:
                case ftDateTime:
                case ftMemo:
                    // Dates and times go in as the field's text, so the sheet holds them as
                    // strings rather than date values.
                    xls.AddStringCell(row, i + 1, kDataBorders, kDataFont, field->AsString());
                    break;
                case ftBoolean:
                    xls.AddStringCell(row, i + 1, kDataBorders, kDataFont,
                                      field->AsBoolean() ? "True" : "False");
                    break;
                case ftSmallint:
                case ftInteger:
                case ftWord:
                case ftAutoInc:
                    xls.AddIntegerCell(row, i + 1, kDataBorders, kDataFont, field->AsInteger());
                    break;
                case ftFloat:
                case ftCurrency:
                    xls.AddDoubleCell(row, i + 1, kDataBorders, kDataFont, field->AsFloat());
                    break;
                default:
                    // The column number comes from i, so a skipped field leaves its cell blank and
                    // the later ones stay in place.
                    break;  // no cell for kinds a worksheet cannot show
            }
        }
        ++rows;
        dataSet.Next();
    }
    xls.SaveToFile(fileName);
    xls.XlsDeinit();
    position.Restore();
    return rows;
}

std::string EsportaXLS(TDataSet& dataSet) {
    return EsportaXLSSuFile(dataSet, {});
}

std::string EsportaXLSSuFile(TDataSet& dataSet, const std::string& fileName) {
    const std::string file = fileName.empty()
                                 ? AskFile("XLS", "File Excel (*.xls)|*.XLS|Tutti i file (*.*)|*.*")
                                 : fileName;
    if (!file.empty()) EsportaDatasetXLS(dataSet, file);
    return file;
}

std::string EsportaXLSEtichette(TDataSet& dataSet, bool /*etichette*/) {
    return EsportaXLS(dataSet);
}

std::string EsportaHTML(TDataSet& dataSet) {
    const std::string file =
        AskFile("HTML", "File HTML (*.html)|*.HTML;*.HTM;|Tutti i file (*.*)|*.*");
    if (!file.empty()) {
        // Header, Footer and OnFormatCell are left unset here, so the page gets the built-in frame
        // and unaltered cells.
        TKDataSetToHTML html;
        html.DataSet = &dataSet;
        html.SaveToFile(file);
    }
    return file;
}

namespace {
// A float field flagged as currency is one too, as the currency field is.
bool IsCurrency(const TField& field) {
    if (field.DataType() == ftCurrency) return true;
    const auto* f = dynamic_cast<const TFloatField*>(&field);
    return f != nullptr && f->Currency;
}
}  // namespace

void TKDataSetToHTML::SaveToFile(const std::string& fileName) {
    if (DataSet == nullptr) throw EDatabaseError("Missing data set");
    TDataSet& ds = *DataSet;
    std::string page;
    auto line = [&page](const std::string& text) {
        page += text;
        page += "\r\n";
    };
    // Header and Footer are replaced independently: a caller's Header must open the html and body
    // elements itself, and the built-in closing tags still follow unless Footer has lines too.
    if (Header.Count() == 0) {
        line("<html>");
        line("<head> <title> DataSet </title> </head>");
        line("<body>");
    } else {
        for (int i = 0; i < Header.Count(); ++i) line(Header[i]);
    }
    line("<table border = \"1\" rows = \"" + std::to_string(ds.RecordCount()) +
         "\" bordercolor=\"#000000\" cellspacing=\"0\" cellpadding=\"2\">");

    // Chosen once, so the heading and every record show the same columns. The column number given
    // to OnFormatCell counts visible fields only: with the second of three hidden, the third is
    // column 2.
    std::vector<TField*> visible;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        if (ds.Fields()[i]->Visible) visible.push_back(ds.Fields()[i]);
    }
    line("<tr>");
    for (std::size_t c = 0; c < visible.size(); ++c) {
        std::string attrs;
        // Data and labels reach the page as text, never as markup; what OnFormatCell returns
        // is written as it stands, so callers can add markup there.
        std::string text = HtmlEscape(visible[c]->DisplayLabel());
        if (OnFormatCell)
            OnFormatCell(*this, 1, static_cast<int>(c) + 1, visible[c]->FieldName(), attrs, text);
        line("<th " + attrs + " >" + text + " </th>");
    }
    line("</tr>");

    ds.First();
    // OnFormatCell sees the heading as row 1, so the records count from 2.
    for (int row = 2; !ds.Eof(); ++row) {
        line("<tr>");
        for (std::size_t c = 0; c < visible.size(); ++c) {
            const TField* field = visible[c];
            std::string text = IsCurrency(*field)
                                   ? FloatToStrF(field->AsFloat(), TFloatFormat::ffCurrency, 20, 2)
                                   : field->AsString();
            // The placeholder is markup and must not pass through HtmlEscape, which would show its
            // ampersand literally; it keeps an empty cell from collapsing.
            text = text.empty() ? "&nbsp" : HtmlEscape(text);
            // Fresh for each cell, so attributes set by the handler do not carry over to the next
            // one.
            std::string attrs;
            if (OnFormatCell)
                OnFormatCell(*this, row, static_cast<int>(c) + 1, field->FieldName(), attrs, text);
            line("<td nowrap " + attrs + " >" + text + " </td>");
        }
        line("</tr>");
        ds.Next();
    }
    line("</table>");
    if (Footer.Count() == 0) {
        line("</body>");
        line("</html>");
    } else {
        for (int i = 0; i < Footer.Count(); ++i) line(Footer[i]);
    }
    // Nothing touches the file until the page is complete, so an exception from a field or from
    // OnFormatCell leaves an existing file as it was.
    WriteFileAtomically(fileName, page);
}
