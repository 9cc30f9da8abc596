/*
 * Shows lines as list items, each with a picture chosen by the number after the line's "=".
 * Execute stores a pointer to the caller's lines, has FormShow fill the list box and then runs the
 * dialog. FormShow asks LogGetImageIndex for each picture, which finds the number by looking the
 * item's text up in the same lines. The three pictures are painted in code when the form is
 * constructed.
 */
#include "Support/LogViewer.h"

#include <QPainter>
#include <QPixmap>

#include "Support/Aspetto.h"
#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/Sistema.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

// The viewer's pictures, drawn in one style at 16 pixels: a round badge with a mark.
enum class LogMark { Info, Done, Failed };
QIcon LogIcon(LogMark mark) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Indexed by the value of the mark, so the colours must stay in the order of LogMark: blue for
    // Info, green for Done, red for Failed.
    const QColor colors[] = {QColor(0x2B, 0x6C, 0xB0), QColor(0x2E, 0x8B, 0x3E),
                             QColor(0xC6, 0x28, 0x28)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors[static_cast<int>(mark)]);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (mark) {
        case LogMark::Info:
            // The round cap of the 2 pixel pen turns this point into the dot of an "i"; the line
            // below it is the stem.
            painter.drawPoint(QPointF(8, 4.5));
            painter.drawLine(QPointF(8, 7.5), QPointF(8, 11.5));
            break;
        case LogMark::Done:
            painter.drawPolyline(
                QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
            break;
        case LogMark::Failed:
            painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
            break;
    }
    return QIcon(pixmap);
}

using F = TFormLogViewer;
const TComponent<F> kComponents[] = {
    {.name = "Log", .kind = Field<&F::Log>, .stretch = 1},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .hint = "Salva i dati immessi nell'allegato.",
     .handler = &F::BtnConfermaClick},
};

}  // namespace

TFormLogViewer::TFormLogViewer(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormLogViewer");
    setWindowTitle(Q("Log del programma"));
    // Must come before the use of Log further down, since building the form from the table is what
    // sets the component pointers.
    BuildForm(*this, kComponents, TLayout::Column);
    SmallImageList = new TImageList(QSize(16, 16), this);
    SmallImageList->setObjectName("SmallImageList");
    // 0 an entry, 1 a done one, 2 a failed one (the main window marks failed mails with 2).
    for (LogMark mark : {LogMark::Info, LogMark::Done, LogMark::Failed})
        SmallImageList->Add(LogIcon(mark));
    Log->setIconSize(SmallImageList->Size());
}

int TFormLogViewer::Execute(std::string_view caption, const TStringList& lines, int width,
                            int height) {
    resize(width, height);
    SetCaption(this, caption);
    // Only the address is kept, so the list must outlive the dialog and any later call of FormShow
    // or LogGetImageIndex.
    lines_ = &lines;
    FormShow();
    return ShowModal(*this);
}

void TFormLogViewer::FormShow() {
    // Emptied first, so a repeated call does not list the lines twice.
    Log->clear();
    if (!lines_) return;
    for (int i = 0; i < lines_->Count(); ++i) {
        const std::string& line = (*lines_)[i];
        std::size_t eq = line.find('=');
        // Passing Log to the constructor appends the item at once. The icon lookup below depends
        // on that, as it reads the item's text back from row i. A line without "=" shows an empty
        // text.
        auto* item = new QListWidgetItem(
            Q(eq == std::string::npos ? std::string() : line.substr(0, eq)), Log);
        item->setIcon(SmallImageList->Icon(LogGetImageIndex(i)));
    }
}

// Gives 0, the plain entry picture, for a row out of range or when no lines are set.
int TFormLogViewer::LogGetImageIndex(int item) const {
    if (!lines_ || item < 0 || item >= Log->count()) return 0;
    const std::string text = S(Log->item(item)->text());
    for (int i = 0; i < lines_->Count(); ++i) {
        const std::string& line = (*lines_)[i];
        std::size_t eq = line.find('=');
        std::string name = eq == std::string::npos ? std::string() : line.substr(0, eq);
        // The first line with the same text decides, without regard to case: "Invio=2" gives 2,
        // and a later "invio=1" shows picture 2 as well. A missing or non-numeric index gives 0.
        if (AnsiSameText(name, text))
            return eq == std::string::npos ? 0 : StrToIntDef(line.substr(eq + 1), 0);
    }
    return 0;
}

void TFormLogViewer::BtnConfermaClick() {
    done(mrOk);
}

int ShowLogViewer(std::string_view caption, const TStringList& lines, int width, int height) {
    // The viewer lives on the stack and ends with this call, so the pointer it keeps to the lines
    // does not outlast them.
    TFormLogViewer viewer;
    return viewer.Execute(caption, lines, width, height);
}
