/*
 * Line edits whose text is the only store of their number, date or path, and a spin box for whole
 * numbers. The date, file and folder edits add a trailing button that opens a chooser and writes
 * the choice back as text; a dismissed chooser leaves the text alone.
 */
#include "Support/EditControls.h"

#include <QAction>
#include <QCalendarWidget>
#include <QStyle>

#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Numbers.h"
#include "platform/ui/UiService.h"

TRxCalcEdit::TRxCalcEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight);
    setText("0");
}

double TRxCalcEdit::Value() const {
    // Empty or unreadable text counts as 0 instead of raising an error.
    return StrToFloatDef(S(text()), 0);
}

void TRxCalcEdit::SetValue(double value) {
    setText(Q(FloatToStr(value)));
}

TRxSpinEdit::TRxSpinEdit(QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(0);
    // Qt's default range ends at 99.99 and starts at 0, so larger or negative values would be cut
    // to it.
    setRange(-2147483647.0, 2147483647.0);
}

TDateEdit::TDateEdit(QWidget* parent) : QLineEdit(parent) {
    QAction* pick = addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                              QLineEdit::TrailingPosition);
    QObject::connect(pick, &QAction::triggered, this, [this] {
        auto* calendar = new QCalendarWidget(this);
        calendar->setWindowFlags(Qt::Popup);
        // Each click on the button makes a new calendar, which deletes itself when it closes.
        calendar->setAttribute(Qt::WA_DeleteOnClose);
        TDateTime current;
        // Without a readable date in the edit, the calendar keeps its own default selection.
        if (TryStrToDate(S(text()), current)) {
            int y, m, d;
            DecodeDate(current, y, m, d);
            calendar->setSelectedDate(QDate(y, m, d));
        }
        QObject::connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](QDate date) {
            setText(Q(DateToStr(EncodeDate(date.year(), date.month(), date.day()))));
            calendar->close();
        });
        // A popup is placed in screen coordinates, so the edit's lower left corner is converted
        // first.
        calendar->move(mapToGlobal(QPoint(0, height())));
        calendar->show();
    });
}

TFileNameEdit::TFileNameEdit(QWidget* parent) : QLineEdit(parent) {
    QAction* browse =
        addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    QObject::connect(browse, &QAction::triggered, this, [this] { Browse(); });
}

std::string TFileNameEdit::FileName() const {
    return S(text());
}

void TFileNameEdit::SetFileName(const std::string& name) {
    setText(Q(name));
}

void TFileNameEdit::Browse() {
    FileDialogRequest request;
    request.filter = Filter;
    request.fileName = FileName();
    request.defaultExt = DefaultExt;
    const std::optional<std::string> file =
        DialogoSalva ? Ui().SaveFile(request) : Ui().OpenFile(request);
    if (!file) return;
    SetFileName(*file);
    // Runs after the text is set, so the callback reads the new name from FileName(). A name set
    // by code through SetFileName does not trigger it.
    if (AfterDialog) AfterDialog();
}

TDirectoryEdit::TDirectoryEdit(QWidget* parent) : QLineEdit(parent) {
    QAction* browse =
        addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    QObject::connect(browse, &QAction::triggered, this, [this] { Browse(); });
}

void TDirectoryEdit::Browse() {
    if (std::optional<std::string> folder = Ui().ChooseFolder("", S(text()))) setText(Q(*folder));
}
