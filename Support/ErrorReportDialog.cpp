/*
 * Shows an error according to its level and, for a full report, gathers files that the user can
 * save or mail. ReportError picks the form of display; ShowReport then clears the earlier files,
 * writes the text and the log entry, takes the screen picture and only then opens the window. The
 * buttons work from what those steps left behind: the text file in the debug folder, the lines in
 * the memo and the picture's path in screenshot_. The archive is packed on demand, for sending as
 * well as for saving.
 */
#include "Support/ErrorReportDialog.h"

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
#include "Support/Immagini.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/Sistema.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "platform/zip/Zip.h"

namespace {

std::function<QImage()> screenGrabber;

// Window 0 stands for the whole screen. Without a primary screen the result is a null image, which
// SaveScreenshot takes as no picture.
QImage GrabScreen() {
    if (screenGrabber) return screenGrabber();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

}  // namespace

void SetScreenGrabber(std::function<QImage()> grabber) {
    screenGrabber = std::move(grabber);
}

void ReportError(const TErrorInfo& error, IExceptSender* mailer) {
    if (error.level == 1) {
        ShowErrorBoxIfText(error.displayText);
        return;
    }
    if (error.level > 1) return;
    const std::string extended = ExtendedMessage(error);
    {
        // The inner block destroys the dialog before the message box below opens.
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

// Each widget gets a Qt parent that frees it, so the class needs no destructor for them.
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
    // BtnInviaClick mails the text it finds in this memo, so the user must not be able to edit it.
    MemoErrore->setReadOnly(true);
    groupLayout->addWidget(MemoErrore);
    // The one row of this layout with a stretch, so extra height goes to the report text.
    layout->addWidget(GroupInfo, 1);

    PnlImmagine = new TPanel(this);
    PnlImmagine->setObjectName("PnlImmagine");
    auto* imageRow = new QHBoxLayout(PnlImmagine);
    EditS_FileImmagine = new TEdit(PnlImmagine);
    EditS_FileImmagine->setObjectName("EditS_FileImmagine");
    EditS_FileImmagine->setReadOnly(true);
    BtnMostraImmagine = new TBitBtn(Q("..."), PnlImmagine);
    BtnMostraImmagine->setObjectName("BtnMostraImmagine");
    // The option is negative: ticked means the picture stays out of the archive. It starts
    // unticked, so the picture is attached by default.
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
    // Stays disabled until SetMailer receives a sender.
    BtnInvia->setEnabled(false);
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

// Callers append file names directly to the result, so it has to end with a path separator.
std::string TFormExceptMessage::DebugFolder() {
    return UserAppSubDir("Debug");
}

// The order matters. Old files go first, so that a failed write or a refused picture does not
// leave an earlier error's files to be packed with this one. The picture is taken before ShowModal
// so that this dialog does not cover the screen.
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
    // Filled whether or not the file could be written. The mail text is read back from here and so
    // does not depend on the file.
    SetCaption(MemoErrore, lines.Text());
    AppendToDebugLog(lines);
}

// Works on a copy, so the line of 80 dashes that separates reports in the log does not reach the
// caller's list. A failure of any kind becomes false, because a log that cannot be written must
// not stop the report.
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

// Gives the path of the picture to attach, or empty text when there is none. The bitmap is encoded
// in memory first, so the file is written in one step.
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
                // The BMP stands in when the conversion to PNG fails. If an Exception is raised on
                // the way, this assignment is not reached and the path stays empty.
                shown = ConvertBmpToPngLevel(bmp, png, 9) ? png : bmp;
            } catch (const Exception&) {
            }
        }
    }
    // Assigned even when empty, so that the path of an earlier picture does not survive a failed
    // grab.
    screenshot_ = shown;
    SetCaption(EditS_FileImmagine, shown);
    return shown;
}

// Rebuilds the archive on each call from the files now on disk, so a change of the check box
// between two clicks takes effect. A missing file is left out: without a picture the archive holds
// the text alone.
std::string TFormExceptMessage::BuildReportArchive() {
    const std::string folder = DebugFolder();
    const std::string archive = folder + "Excp.exc";
    TZip zip;
    zip.FileName = archive;
    zip.Clear();
    if (!screenshot_.empty() && FileExists(screenshot_) && !ChkAllegaImmagine->isChecked())
        zip.AddFile(screenshot_);
    if (FileExists(folder + "ExcpText.txt")) zip.AddFile(folder + "ExcpText.txt");
    // DeleteReportFiles leaves the last archive in place, so saving has to be allowed to replace
    // it.
    zip.Overwrite = true;
    zip.Save();
    return archive;
}

void TFormExceptMessage::DeleteReportFiles() {
    const std::string folder = DebugFolder();
    // An earlier report may have left the picture in either format or in both, so both names are
    // tried.
    for (const char* name : {"ExcpScreen.bmp", "ExcpScreen.png", "ExcpText.txt"})
        DeleteFile(folder + name);
}

// Keeps the pointer without owning it: the sender must outlive the dialog.
void TFormExceptMessage::SetMailer(IExceptSender* mailer) {
    mailer_ = mailer;
    BtnInvia->setEnabled(mailer_ != nullptr);
}

// The report text and the attachment list are local to this call, so the sender has to be done
// with them, or have copied them, when it returns.
void TFormExceptMessage::BtnInviaClick() {
    try {
        const std::string archive = BuildReportArchive();
        if (!mailer_) return;
        TStringList lines;
        lines.SetText(GetCaption(MemoErrore));
        TStringList attachments{archive};
        mailer_->InviaErroreAssistenza(lines, attachments);
    } catch (const std::exception& e) {
        // The report stays open: the user may still save it.
        ShowErrorBox(ExceptionMessage(e));
    }
}

// The target is asked for first, so cancelling builds nothing; an empty path counts as cancelling
// too. The archive is then made in the debug folder and its bytes are copied to the chosen path,
// which leaves the working copy in place.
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
    // ReportError ignores the modal result, so this value only ends the dialog.
    done(mrCancel);
}

void TFormExceptMessage::BtnMostraImmagineClick() {
    if (!screenshot_.empty()) ShellOpenDocument(this, screenshot_, "Errore nell'applicazione");
}
