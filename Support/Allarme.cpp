#include "Support/Allarme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "Support/Controlli.h"
#include "platform/base/Codec.h"
#include "platform/base/FormatSettings.h"

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

}  // namespace

TRealAlarm::TRealAlarm(QObject* owner, TClock clock)
    : QObject(owner), clock_(clock ? std::move(clock) : TClock([] { return Now(); })) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TRealAlarm::TimerTick);
}

std::int64_t TRealAlarm::MillisecondsLeft() const {
    std::int64_t left = std::llround((target_ - clock_()) * kMillisecondsPerDay);
    return left < 0 ? 0 : left;
}

void TRealAlarm::SetRemaining(std::int64_t milliseconds) {
    std::int64_t seconds = (milliseconds + 999) / 1000;
    hours_ = static_cast<std::uint16_t>(seconds / 3600);
    minutes_ = static_cast<std::uint16_t>(seconds / 60 % 60);
    seconds_ = static_cast<std::uint16_t>(seconds % 60);
}

// The next tick comes when the time left crosses the next whole second, so the display changes
// on the second and the last tick comes at the alarm time, not up to a second off.
void TRealAlarm::ScheduleNextTick(std::int64_t milliseconds) {
    std::int64_t past = milliseconds % 1000;
    timer_.start(static_cast<int>(past == 0 ? 1000 : past));
}

void TRealAlarm::SetActive(bool active) {
    active_ = active;
    if (!active) {
        timer_.stop();
        return;
    }
    const TDateTime now = clock_();
    const TDateTime today = DateOf(now);
    const TDateTime alarm = TimeOf(alarmTime_);
    // Already passed today (or this very moment): the same time tomorrow.
    target_ = TimeOf(now) < alarm ? today + alarm : today + 1 + alarm;
    std::int64_t left = MillisecondsLeft();
    SetRemaining(left);
    milliseconds_ = static_cast<std::uint16_t>(left % 1000);
    ScheduleNextTick(left);
}

void TRealAlarm::TimerTick() {
    if (!active_) return;
    const std::int64_t left = MillisecondsLeft();
    SetRemaining(left);
    const int total = hours_ * 3600 + minutes_ * 60 + seconds_;
    const QString text = Q(FormatDateTime(FormatSettings.LongTimeFormat, total / 86400.0));
    if (QWidget* widget = showObject_.data()) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(text);
        } else if (auto* panel = qobject_cast<TPanel*>(widget)) {
            panel->SetCaption(text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(text);
        }
    }
    if (total > 0) {
        ScheduleNextTick(left);
        return;
    }
    // Stopped before the handler runs: a handler that shows a modal window keeps the event loop
    // (and this timer) going, and must not see the alarm fire again underneath it. It may set
    // Active again to re-arm, or free the alarm; nothing here touches it afterwards.
    SetActive(false);
    auto handler = OnAlarm;
    if (handler) handler(this);
}
