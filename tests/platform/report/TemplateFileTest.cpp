// The template file: exact layout, round trips, what is not a template, and safe saving.
#include <gtest/gtest.h>
#include <QProcess>
#include <QStringList>

#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/report/ReportErrors.h"
#include "platform/report/TemplateFile.h"
#include "tests/platform/report/ReportTestKit.h"
#include "tests/testkit/TempDir.h"

namespace {

// The smallest useful template: one page, one data band and one memo. The accented letter and the
// quotes in its text make the saved form show both encoding and escaping. Several tests also use
// its saved text as the reference for a template that must not change.
TfrTemplate SmallTemplate() {
    TfrTemplate t;
    t.title = "Prova";
    TfrPage& page = t.AddPage();
    TfrBand& band = AddBand(page, TfrBandType::MasterData, "Righe", 20, "ReportArticoliInFattura");
    TfrMemoView& memo = AddMemo(band, "MemoDescrizione",
                                "[ReportArticoliInFattura.\"Descrizione\"] è", 4, 2, 300, 16.5);
    memo.frame.sides = frAllSides;
    memo.font.style = fsBold;
    return t;
}

// A template with every kind of band and object and every optional attribute set.
TfrTemplate FullTemplate() {
    TfrTemplate t;
    t.title = "Fattura & C.";
    // The title and this expression carry an ampersand and quotes, which have to be escaped inside
    // XML attributes.
    t.variables.push_back({"Totale", "[ReportClienteInFattura.\"ImportoTotale\"] * 2"});
    TfrPage& page = t.AddPage();
    page.SetPaper("A5");
    page.orientation = TfrOrientation::Landscape;
    page.marginLeftMm = 12.5;
    page.marginBottomMm = 7;
    // Going through AllBandTypes brings a newly added type into the round trip by itself. The
    // names are the type's name followed by 1, such as "GroupHeader1", and the FindBand calls
    // below rely on that.
    for (TfrBandType type : AllBandTypes()) {
        TfrBand& band = AddBand(page, type, TfrBandTypeName(type) + std::string("1"), 21.25);
        // The dataset is registered nowhere: a template must keep a binding even when it cannot be
        // resolved.
        if (IsDataBand(type)) band.dataset = "ReportNonPresente";
    }
    TfrBand& group = *page.FindBand("GroupHeader1");
    group.condition = "[ReportArticoli.\"Categoria\"]";
    group.repeatHeader = true;
    group.dataBand = "MasterData1";
    TfrBand& footer = *page.FindBand("PageFooter1");
    footer.printOnFirstPage = false;
    TfrBand& data = *page.FindBand("MasterData1");
    data.stretched = true;
    data.newPageAfter = true;

    // The text mixes what is easily lost in XML: line ends, leading and trailing blanks, and the
    // characters that need escaping.
    TfrMemoView& memo = AddMemo(data, "MemoIntestazione", "Riga uno\r\n  spazi  \r\n<&>\"'", 1.5,
                                2.25, 100.125, 30);
    memo.frame = {255, 2, psDot, frLeft | frBottom};
    memo.fillColor = 0xEAEAFF;
    memo.font = {"Courier New", 8.5, fsItalic | fsUnderline, 0x800000};
    memo.alignment = 17;
    memo.wordWrap = false;
    memo.stretched = true;
    memo.format = {frFormatNumberUser, ",0.00"};
    memo.visible = false;

    auto picture = std::make_unique<TfrPictureView>();
    picture->name = "ImgLogo";
    // The length is given because the data holds a zero byte: without it the string would end
    // after the first 8 of its 11 bytes.
    picture->imageData = std::string("\x89PNG\r\n\x1a\n\0\x01\xff", 11);
    picture->keepAspect = false;
    picture->centered = false;
    picture->x = 5;
    data.AddObject(std::move(picture));

    // A second picture takes its image from a field and has no data of its own, so both ways of
    // filling a picture are saved.
    auto fieldPicture = std::make_unique<TfrPictureView>();
    fieldPicture->name = "ImgCampo";
    fieldPicture->field = "[ReportDitta.\"Logo\"]";
    data.AddObject(std::move(fieldPicture));

    auto line = std::make_unique<TfrLineView>();
    line->name = "Linea";
    line->width = 500;
    line->frame = {0, 0.5, psDash, 0};
    data.AddObject(std::move(line));

    auto shape = std::make_unique<TfrShapeView>();
    shape->name = "Riquadro";
    shape->shape = TfrShapeView::Ellipse;
    shape->fillColor = frclWhite;
    data.AddObject(std::move(shape));

    auto check = std::make_unique<TfrCheckBoxView>();
    check->name = "Pagato";
    check->expression = "[ReportDocumenti.\"Pagato\"]";
    data.AddObject(std::move(check));

    auto rich = std::make_unique<TfrRichView>();
    rich->name = "Note";
    // The markup is content of the object and must come back as text, not be read as elements of
    // the template.
    rich->richText = "<b>Nota</b> [ReportDitta.\"Note\"]";
    rich->stretched = true;
    data.AddObject(std::move(rich));
    return t;
}

// The whole text is compared, so a change in attribute order, indentation or number format fails
// here. Frame and Font are written in full, while settings such as wordWrap or visible do not
// appear because the memo leaves them at their defaults. The number 16.5 keeps its decimal point,
// and the accented letter is written as two UTF-8 bytes.
TEST(TemplateFile, WritesTheDocumentedLayout) {
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ZvReport version=\"1\" title=\"Prova\">\n"
        "  <Page paper=\"A4\" width=\"210\" height=\"297\" orientation=\"Portrait\" "
        "marginLeft=\"10\" marginTop=\"10\" marginRight=\"10\" marginBottom=\"10\">\n"
        "    <Band kind=\"MasterData\" name=\"Righe\" height=\"20\" "
        "dataset=\"ReportArticoliInFattura\">\n"
        "      <Memo name=\"MemoDescrizione\" x=\"4\" y=\"2\" width=\"300\" height=\"16.5\">\n"
        "        <Frame color=\"0\" width=\"1\" style=\"0\" sides=\"15\"/>\n"
        "        <Font name=\"Arial\" size=\"10\" style=\"1\" color=\"0\"/>\n"
        "        <Line>[ReportArticoliInFattura.&quot;Descrizione&quot;] \xC3\xA8</Line>\n"
        "      </Memo>\n"
        "    </Band>\n"
        "  </Page>\n"
        "</ZvReport>\n";
    EXPECT_EQ(SaveTemplateToString(SmallTemplate()), expected);
}

// An outside parser judges the file, so an error shared by the program's own writer and reader
// cannot hide. Only well-formedness is checked, not the meaning of the elements.
TEST(TemplateFile, SavedFileIsWellFormedForXmllint) {
    TempDir dir;
    SaveTemplateToFile(FullTemplate(), dir.File("Full.frf"));
    QProcess xmllint;
    xmllint.start("xmllint", QStringList{"--noout", Q(dir.File("Full.frf"))});
    // This also fails when xmllint cannot be started, so the tool has to be installed where the
    // tests run.
    ASSERT_TRUE(xmllint.waitForFinished(30000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
}

TEST(TemplateFile, RoundTripKeepsEverything) {
    TempDir dir;
    TfrTemplate original = FullTemplate();
    SaveTemplateToFile(original, dir.File("FT.Predefinito.frf"));
    TfrTemplate loaded;
    LoadTemplateFromFile(loaded, dir.File("FT.Predefinito.frf"));
    // Equal saved texts are not enough: an attribute that the writer forgets would be missing from
    // both. That is why the single values are compared below as well.
    EXPECT_EQ(SaveTemplateToString(loaded), SaveTemplateToString(original));

    EXPECT_EQ(loaded.title, "Fattura & C.");
    ASSERT_EQ(loaded.variables.size(), 1u);
    EXPECT_EQ(loaded.variables[0], original.variables[0]);
    const TfrPage& page = *loaded.pages.at(0);
    EXPECT_EQ(page.paper, "A5");
    EXPECT_EQ(page.orientation, TfrOrientation::Landscape);
    EXPECT_EQ(page.marginLeftMm, 12.5);
    EXPECT_EQ(page.Bands().size(), AllBandTypes().size());
    // Bands must come back in the order in which they were added, which is the order of
    // AllBandTypes.
    for (std::size_t i = 0; i < AllBandTypes().size(); ++i)
        EXPECT_EQ(page.Bands()[i]->type, AllBandTypes()[i]);
    EXPECT_EQ(page.FindBand("MasterData1")->dataset, "ReportNonPresente");
    EXPECT_EQ(page.FindBand("GroupHeader1")->condition, "[ReportArticoli.\"Categoria\"]");
    EXPECT_EQ(page.FindBand("GroupHeader1")->dataBand, "MasterData1");
    EXPECT_TRUE(page.FindBand("GroupHeader1")->repeatHeader);
    EXPECT_FALSE(page.FindBand("PageFooter1")->printOnFirstPage);

    // The name is given in lower case on purpose, since FindObject ignores case.
    auto* memo = dynamic_cast<TfrMemoView*>(loaded.FindObject("memointestazione"));
    ASSERT_NE(memo, nullptr);
    // The carriage returns only separate lines and are not kept in them, while the blanks around
    // "spazi" belong to the text and stay.
    EXPECT_EQ(memo->lines, (std::vector<std::string>{"Riga uno", "  spazi  ", "<&>\"'"}));
    EXPECT_EQ(memo->frame, (TfrFrame{255, 2, psDot, frLeft | frBottom}));
    EXPECT_EQ(memo->font, (TfrFont{"Courier New", 8.5, fsItalic | fsUnderline, 0x800000}));
    EXPECT_EQ(memo->format, (TfrDisplayFormat{frFormatNumberUser, ",0.00"}));
    // Values such as 1.5 and 100.125 are exact in binary, so they can be compared without a
    // tolerance after going through decimal text.
    EXPECT_EQ(memo->x, 1.5);
    EXPECT_EQ(memo->width, 100.125);
    EXPECT_FALSE(memo->visible);
    auto* picture = dynamic_cast<TfrPictureView*>(loaded.FindObject("ImgLogo"));
    ASSERT_NE(picture, nullptr);
    // The comparison takes in all 11 bytes, so data cut at the zero byte would be noticed.
    EXPECT_EQ(picture->imageData, std::string("\x89PNG\r\n\x1a\n\0\x01\xff", 11));
    EXPECT_EQ(dynamic_cast<TfrPictureView*>(loaded.FindObject("ImgCampo"))->field,
              "[ReportDitta.\"Logo\"]");
    EXPECT_EQ(std::string(loaded.FindObject("Riquadro")->ClassName()), "TfrShapeView");
    EXPECT_EQ(dynamic_cast<TfrRichView*>(loaded.FindObject("Note"))->richText,
              "<b>Nota</b> [ReportDitta.\"Note\"]");
}

// No dataset is registered at all. Preparing must then print no row and raise no error, and it
// must leave the template, binding included, as it was.
TEST(TemplateFile, BindingToAbsentDatasetSurvivesPrepareAndSave) {
    TfrReport report;
    report.Template() = SmallTemplate();
    report.PrepareReport();
    EXPECT_EQ(ObjectTexts(report.Prepared(), "MemoDescrizione").size(), 0u);
    EXPECT_EQ(SaveTemplateToString(report.Template()), SaveTemplateToString(SmallTemplate()));
}

struct NotATemplate {
    const char* name;
    // A string and not a char pointer, because the content may hold bytes that are not text.
    std::string bytes;
};

class NotTemplates : public ::testing::TestWithParam<NotATemplate> {};

// The report already has a template when the load fails. Comparing its saved form afterwards shows
// that nothing of the rejected file got into it, even when the error lies deep inside, as with an
// unknown object in a band.
TEST_P(NotTemplates, RaiseCannotOpenAndKeepTheLoadedTemplate) {
    TempDir dir;
    WriteFileAtomically(dir.File("x.frf"), GetParam().bytes);
    TfrReport report;
    report.Template() = SmallTemplate();
    // A plain try is used because the message is checked too. FAIL leaves the test at once if the
    // load goes through.
    try {
        report.LoadFromFile(dir.File("x.frf"));
        FAIL() << "no error";
    } catch (const EReportOpenError& e) {
        EXPECT_NE(e.Message().find("Impossibile aprire il modello di stampa"), std::string::npos)
            << e.Message();
    }
    EXPECT_EQ(SaveTemplateToString(report.Template()), SaveTemplateToString(SmallTemplate()));
}

// Defined before the instantiation that cuts it. Half of this text ends with elements still open,
// so it begins like a real template but is not well-formed.
const std::string kValid = SaveTemplateToString(SmallTemplate());

// The cases go from content that is not XML, through a wrong root or version, to single wrong
// values in a file that is otherwise well-formed. In "2l0" the second character is a letter: a
// number reader that stops at the first wrong character would take it for 2, so the whole value
// has to be checked. In the same way a flag must not take "yes" for false or for true.
INSTANTIATE_TEST_SUITE_P(
    Report, NotTemplates,
    ::testing::Values(
        NotATemplate{"Empty", ""}, NotATemplate{"Binary", std::string("\x17\x00FRF\x02\x01", 7)},
        NotATemplate{"OtherXml", "<?xml version=\"1.0\"?><Report version=\"1\"/>"},
        NotATemplate{"NoVersion", "<ZvReport/>"},
        NotATemplate{"NewerVersion", "<ZvReport version=\"2\"/>"},
        NotATemplate{"Truncated", kValid.substr(0, kValid.size() / 2)},
        NotATemplate{"UnknownBand",
                     "<ZvReport version=\"1\"><Page><Band kind=\"Colonna\"/></Page></ZvReport>"},
        NotATemplate{"UnknownObject",
                     "<ZvReport version=\"1\"><Page><Band kind=\"MasterData\">"
                     "<Barcode/></Band></Page></ZvReport>"},
        NotATemplate{"BadNumber", "<ZvReport version=\"1\"><Page width=\"2l0\"/></ZvReport>"},
        NotATemplate{"BadFlag",
                     "<ZvReport version=\"1\"><Page><Band kind=\"MasterData\" "
                     "stretched=\"yes\"/></Page></ZvReport>"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that is not there and a file that is no template are different errors to the user. The
// handler for the second stands first, so that such an error is reported as a failure and not
// taken by the other handler.
TEST(TemplateFile, MissingFileIsAFileOpenError) {
    TempDir dir;
    TfrReport report;
    try {
        report.LoadFromFile(dir.File("FT.Moderno.frf"));
        FAIL() << "no error";
    } catch (const EReportOpenError&) {
        FAIL() << "a missing file is not a foreign file";
    } catch (const EFOpenError&) {
    }
}

TEST(TemplateFile, FailedSaveKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("FT.Stile1.frf");
    // This save must come before the failing layer is put in place, so that there is an old file
    // to keep.
    SaveTemplateToFile(SmallTemplate(), path);
    FailingFileLayer failing(0, 1);
    ScopedFileLayer scope(failing);
    // The new template differs from the one on disk, so a partly written or replaced file would
    // show in the comparison that follows.
    EXPECT_THROW(SaveTemplateToFile(FullTemplate(), path), EFCreateError);
    EXPECT_EQ(ReadFileBytes(path), SaveTemplateToString(SmallTemplate()));
}

// An object kind the engine does not know, registered by its user.
class TestBarcodeView : public TfrView {
public:
    const char* ClassName() const override { return "TestBarcodeView"; }
    // The kind is the name under which the class is registered below, and it lets the reader
    // choose what to create. ClassName only serves to tell the type of the object found.
    const char* Kind() const override { return "TestBarcode"; }
    // Copies as its own type, so that a clone made through the base class is still a
    // TestBarcodeView.
    std::unique_ptr<TfrView> Clone() const override {
        return std::make_unique<TestBarcodeView>(*this);
    }
};

TEST(TemplateFile, ReaderCreatesObjectsThroughTheRegistry) {
    // The registry is shared by the whole program and the entry stays after this test. The name
    // differs from the "Barcode" used above as an unknown object, so that case holds in whatever
    // order the tests run.
    TfrObjectRegistry::Instance().Register("TestBarcode",
                                           [] { return std::make_unique<TestBarcodeView>(); });
    TfrTemplate t = SmallTemplate();
    auto barcode = std::make_unique<TestBarcodeView>();
    barcode->name = "Codice";
    barcode->x = 7;
    t.pages[0]->Bands()[0]->AddObject(std::move(barcode));
    TfrTemplate loaded;
    // The last argument stands where a file name would be, as the text comes from memory.
    LoadTemplateFromString(loaded, SaveTemplateToString(t), "memoria");
    TfrView* found = loaded.FindObject("Codice");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found->ClassName()), "TestBarcodeView");
    // The class adds no reading code of its own, so x shows that the common attributes are handled
    // for registered kinds too.
    EXPECT_EQ(found->x, 7);
}

TEST(ObjectModel, EditsObjectsAndBands) {
    TfrTemplate t = SmallTemplate();
    TfrPage& page = *t.pages[0];
    TfrBand& header =
        page.InsertBand(0, std::make_unique<TfrBand>(TfrBandType::PageHeader, "Testata", 40));
    TfrMemoView& a = AddMemo(header, "A", "a");
    TfrMemoView& b = AddMemo(header, "B", "b");
    // The objects were added as A, B; moving B to place 0 gives B, A.
    header.MoveObject(&b, 0);
    EXPECT_EQ(header.Objects()[0]->name, "B");
    a.x = 10;
    a.width = 55;
    // Removing reports whether the object was in the band: true the first time, false once it is
    // gone.
    EXPECT_TRUE(header.RemoveObject(&b));
    EXPECT_FALSE(header.RemoveObject(&b));
    EXPECT_EQ(t.FindObject("B"), nullptr);
    TfrBand* found = nullptr;
    // Finds "A" although asked for "a", and also tells through the second argument which band
    // holds it.
    EXPECT_EQ(t.FindObject("a", &found), &a);
    EXPECT_EQ(found, &header);
    // Place 5 is past the end of a page with two bands; the band then becomes the last one.
    page.MoveBand(&header, 5);
    EXPECT_EQ(page.Bands().back()->name, "Testata");
    // The copy must have bands and objects of its own: once the header is removed from the first
    // template, the copy still finds "A".
    TfrTemplate copy = t;
    EXPECT_EQ(SaveTemplateToString(copy), SaveTemplateToString(t));
    EXPECT_TRUE(page.RemoveBand(&header));
    EXPECT_EQ(page.Bands().size(), 1u);
    EXPECT_NE(copy.FindObject("A"), nullptr);
}

}  // namespace
