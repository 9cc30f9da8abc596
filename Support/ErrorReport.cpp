#include "Support/ErrorReport.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>

#include <QBuffer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "Support/Aspetto.h"
#include "Support/Cartelle.h"
#include "Support/HintBox.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "platform/zip/Zip.h"

namespace {

constexpr const char* kProgramName = "ZelvanoVantix";
constexpr const char* kProgramVersion = "3.8.0";
constexpr const char* kDataVersion = "3.8.8";

std::function<QImage()> screenGrabber;

QImage GrabScreen() {
    if (screenGrabber) return screenGrabber();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

std::string HexAddress(const void* address) {
    return IntToHex(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address)), 8);
}

struct TSearch {
    std::uintptr_t address;
    std::uintptr_t base;
    int section = 0;
    std::uintptr_t offset = 0;
};

int FindSegment(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<TSearch*>(data);
    if (info->dlpi_addr != search->base) return 0;
    int number = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        ++number;
        std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
        std::uintptr_t end = start + std::max(header.p_memsz, header.p_filesz);
        if (search->address >= start && search->address <= end) {
            search->section = number;
            search->offset = search->address - start;
            return 1;
        }
    }
    return 0;
}

}  // namespace

void SetScreenGrabber(std::function<QImage()> grabber) {
    screenGrabber = std::move(grabber);
}

bool FindModuleSection(const void* address, TModuleSection& found) {
    if (!address) return false;
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fbase) return false;
    TSearch search{reinterpret_cast<std::uintptr_t>(address),
                   reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
    // The executable itself is listed with load address 0 when it is not position-independent.
    dl_iterate_phdr(FindSegment, &search);
    if (search.section == 0) {
        search.base = 0;
        dl_iterate_phdr(FindSegment, &search);
    }
    if (search.section == 0) return false;
    // The whole path: a cut one names no file.
    std::string path = info.dli_fname ? info.dli_fname : "";
    if (!path.empty() && path[0] != '/') {
        if (char* real = realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        } else {
            path.clear();
        }
    }
    if (path.empty()) {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) path.assign(exe, static_cast<std::size_t>(n));
    }
    found.modulePath = Cp1252::FromUtf8(path);
    found.section = search.section;
    found.offset = search.offset;
    return true;
}

std::string ExtendedMessage(const TErrorInfo& error) {
    if (!error.object) return "No message";
    const auto* ours = dynamic_cast<const Exception*>(error.object);
    std::string cls = ours ? ours->ClassName() : "Exception";
    std::string message = ours ? ours->Message() : Cp1252::FromUtf8(error.object->what());
    TModuleSection module;
    std::string moduleName = FindModuleSection(error.address, module)
                                 ? ExtractFileName(module.modulePath)
                                 : ProgramName();
    std::string text = "Exception " + cls + " in module " + moduleName + " at " +
                       HexAddress(error.address) + ". " + message + ".";
    return text.substr(0, 2048);
}

TStringList BuildReportLines(const TErrorInfo& e, std::string_view extended) {
    TStringList lines;
    TDateTime now = Now();
    lines.Add("Errore livello " + IntToStr(e.level) + " in " + ApplicationTitle() + "(" +
              kProgramName + ")");
    lines.Add(DateToStr(now) + " - " + TimeToStr(now) + ": '" + e.message + "'.");
    lines.Add("Messaggio visualizzato: '" + e.displayText + "'.");
    lines.Add("Eccezione: '" + e.message + "'.");
    lines.Add("Indirizzo: '" + HexAddress(e.address) + "'.");
    lines.Add("Eccezione estesa: '" + std::string(extended) + "'.");
    lines.Add("Throw: " + e.thrownClass + ", modulo " + e.throwFile + ", riga " + e.throwLine +
              ".");
    lines.Add("Catch: Modulo " + e.sourceFile + ", riga " + IntToStr(e.line) + ", funzione " +
              e.functionName + ".");
    std::string userDir;
    try {
        userDir = UserAppDir();
    } catch (const Exception&) {
    }
    lines.Add("AppUserDir: '" + userDir + "'");
    lines.Add(std::string("App: ") + kProgramVersion + " Arc:" + kDataVersion +
              " OS: " + WindowsVersionName() + " " + WindowsServicePackText());
    TModuleSection module;
    if (FindModuleSection(e.address, module))
        lines.Add("Map: " + module.modulePath + " " + IntToStr(module.section) + " 0x" +
                  IntToHex(static_cast<std::uint64_t>(module.offset), 8));
    return lines;
}

void ShowErrorBoxIfText(std::string_view text) {
    if (!text.empty()) ShowErrorBox(text);
}

void ReportError(const TErrorInfo& error, IExceptSender* mailer) {
    if (error.level == 1) {
        ShowErrorBoxIfText(error.displayText);
        return;
    }
    if (error.level > 1) return;
    const std::string extended = ExtendedMessage(error);
    {
        TFormExceptMessage dialog;
        dialog.SetMailer(mailer);
        dialog.ShowReport(error, extended);
    }
    if (!error.displayText.empty())
        ShowMessageBox(
            error.displayText,
            "Errore nell'applicazione - (" + error.sourceFile + "," + IntToStr(error.line) + ")",
            MB_ICONERROR | MB_OK);
}

void ReportException(const TErrorInfo& error) {
    ReportError(error, GetExceptionMailer());
}

void ReportCaught(const std::exception& caught, std::string_view displayText,
                  std::string_view functionName, int level, std::source_location where) {
    TErrorInfo error;
    error.displayText = std::string(displayText);
    error.functionName = std::string(functionName);
    error.line = static_cast<int>(where.line());
    error.sourceFile = where.file_name();
    error.object = &caught;
    error.address = __builtin_return_address(0);
    error.level = level;
    if (const auto* ours = dynamic_cast<const Exception*>(&caught)) {
        error.message = ours->Message();
        error.thrownClass = ours->ClassName();
        error.throwFile = ours->Where().file_name();
        error.throwLine = IntToStr(ours->Where().line());
    } else {
        error.message = Cp1252::FromUtf8(caught.what());
    }
    ReportException(error);
}

TFormExceptMessage::TFormExceptMessage(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormExceptMessage");
    SetCaption(this, "Errore nell'applicazione");
    auto* layout = new QVBoxLayout(this);
    Aiuto = new THintBox(this);
    Aiuto->setObjectName("Aiuto");
    Aiuto->SetLines(TStringList{
        "Si è verificato un errore inatteso nell'applicazione. L'errore rappresenta una anomalia "
        "del programma che può derivare da incongruenze ed omissioni nel codice, manomissioni "
        "volontarie o involantarie dei file di supporto o da confilitti non previsti con il "
        "sistema ospitante.",
        "",
        "<b>Assistenza:</b> Ai fini di garantire una più rapida comprensione ed analisi del "
        "problema verificatosi è possibile salvare le informazioni dell'errore in un file di "
        "testo tramite il pulsante <b>Salva</b> e inviarlo via mail all'assistenza Brumelta.  Se "
        "la connessione internet è attiva, è possibile inviare direttamente il messaggio di "
        "errore premendo il pulsante <b>Invia</b>."});
    layout->addWidget(Aiuto);

    GroupInfo = new TGroupBox(Q(" Info errore"), this);
    GroupInfo->setObjectName("GroupInfo");
    auto* groupLayout = new QVBoxLayout(GroupInfo);
    MemoErrore = new TMemo(GroupInfo);
    MemoErrore->setObjectName("MemoErrore");
    MemoErrore->setReadOnly(true);
    groupLayout->addWidget(MemoErrore);
    layout->addWidget(GroupInfo, 1);

    PnlImmagine = new TPanel(this);
    PnlImmagine->setObjectName("PnlImmagine");
    auto* imageRow = new QHBoxLayout(PnlImmagine);
    EditS_FileImmagine = new TEdit(PnlImmagine);
    EditS_FileImmagine->setObjectName("EditS_FileImmagine");
    EditS_FileImmagine->setReadOnly(true);
    BtnMostraImmagine = new TBitBtn(Q("..."), PnlImmagine);
    BtnMostraImmagine->setObjectName("BtnMostraImmagine");
    ChkAllegaImmagine = new TCheckBox(Q("Non allegare immagine"), PnlImmagine);
    ChkAllegaImmagine->setObjectName("ChkAllegaImmagine");
    imageRow->addWidget(EditS_FileImmagine, 1);
    imageRow->addWidget(BtnMostraImmagine);
    imageRow->addWidget(ChkAllegaImmagine);
    layout->addWidget(PnlImmagine);

    auto* buttons = new QHBoxLayout;
    BtnInvia = new TBitBtn(Q("Invia"), this);
    BtnInvia->setObjectName("BtnInvia");
    BtnSalva = new TBitBtn(Q("Salva"), this);
    BtnSalva->setObjectName("BtnSalva");
    BtnChiudi = new TBitBtn(Q("Chiudi"), this);
    BtnChiudi->setObjectName("BtnChiudi");
    buttons->addStretch();
    for (TBitBtn* b : {BtnInvia, BtnSalva, BtnChiudi}) buttons->addWidget(b);
    layout->addLayout(buttons);
    resize(560, 480);

    SetButtonGlyph(BtnInvia, "IcoMail", 2);
    SetButtonGlyph(BtnSalva, "BtnConferma", 2);
    SetButtonGlyph(BtnChiudi, "BtnAnnulla", 2);
    connect(BtnInvia, &QPushButton::clicked, this, &TFormExceptMessage::BtnInviaClick);
    connect(BtnSalva, &QPushButton::clicked, this, &TFormExceptMessage::BtnSalvaClick);
    connect(BtnChiudi, &QPushButton::clicked, this, &TFormExceptMessage::BtnChiudiClick);
    connect(BtnMostraImmagine, &QPushButton::clicked, this,
            &TFormExceptMessage::BtnMostraImmagineClick);
    connect(EditS_FileImmagine, &TEdit::DblClick, this,
            &TFormExceptMessage::EditS_FileImmagineDblClick);
}

void TFormExceptMessage::EditS_FileImmagineDblClick() {
    BtnMostraImmagineClick();
}

std::string TFormExceptMessage::DebugFolder() {
    return UserAppSubDir("Debug");
}

int TFormExceptMessage::ShowReport(const TErrorInfo& error, std::string_view extendedMessage) {
    DeleteReportFiles();
    PrepareReport(error, extendedMessage);
    screenshot_ = SaveScreenshot();
    return ShowModal(*this);
}

void TFormExceptMessage::PrepareReport(const TErrorInfo& error, std::string_view extendedMessage) {
    TStringList lines = BuildReportLines(error, extendedMessage);
    try {
        lines.SaveToFile(DebugFolder() + "ExcpText.txt");
    } catch (const Exception&) {
        // The dialog still shows the report.
    }
    SetCaption(MemoErrore, lines.Text());
    AppendToDebugLog(lines);
}

bool TFormExceptMessage::AppendToDebugLog(const TStringList& lines) {
    try {
        TLog log(DebugFolder());
        TStringList all;
        all.Assign(lines);
        all.Add(std::string(80, '-'));
        return log.WriteList(all);
    } catch (...) {
        return false;
    }
}

std::string TFormExceptMessage::SaveScreenshot() {
    std::string shown;
    QImage picture = GrabScreen();
    if (!picture.isNull()) {
        const std::string bmp = DebugFolder() + "ExcpScreen.bmp";
        const std::string png = DebugFolder() + "ExcpScreen.png";
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (picture.save(&buffer, "BMP")) {
            try {
                WriteFileAtomically(bmp,
                                    std::string_view(buffer.data().constData(), buffer.size()));
                shown = ConvertBmpToPngLevel(bmp, png, 9) ? png : bmp;
            } catch (const Exception&) {
            }
        }
    }
    screenshot_ = shown;
    SetCaption(EditS_FileImmagine, shown);
    return shown;
}

std::string TFormExceptMessage::BuildReportArchive() {
    const std::string folder = DebugFolder();
    const std::string archive = folder + "Excp.exc";
    TZip zip;
    zip.FileName = archive;
    zip.Clear();
    if (!screenshot_.empty() && FileExists(screenshot_) && !ChkAllegaImmagine->isChecked())
        zip.AddFile(screenshot_);
    if (FileExists(folder + "ExcpText.txt")) zip.AddFile(folder + "ExcpText.txt");
    zip.Overwrite = true;
    zip.Save();
    return archive;
}

void TFormExceptMessage::DeleteReportFiles() {
    const std::string folder = DebugFolder();
    for (const char* name : {"ExcpScreen.bmp", "ExcpScreen.png", "ExcpText.txt"})
        DeleteFile(folder + name);
}

void TFormExceptMessage::BtnInviaClick() {
    const std::string archive = BuildReportArchive();
    if (!mailer_) return;
    TStringList lines;
    lines.SetText(GetCaption(MemoErrore));
    TStringList attachments{archive};
    mailer_->InviaErroreAssistenza(lines, attachments);
}

void TFormExceptMessage::BtnSalvaClick() {
    FileDialogRequest request;
    request.title = "Salva";
    request.fileName = "Excp.exc";
    std::optional<std::string> target = Ui().SaveFile(request);
    if (!target || target->empty()) return;
    const std::string archive = BuildReportArchive();
    WriteFileAtomically(*target, ReadFileBytes(archive));
}

void TFormExceptMessage::BtnChiudiClick() {
    done(mrCancel);
}

void TFormExceptMessage::BtnMostraImmagineClick() {
    if (!screenshot_.empty())
        ReleaseProcess(
            ShellExecuteProcess(this, "open", screenshot_, {}, "", "Errore nell'applicazione"));
}
