// TRealAlarm counts down to a time of day, shows the time left in a label, button or edit box
// once a second and raises OnAlarm when the time has come. The time left is taken from the clock
// on every tick (never counted down tick by tick), so a late or early timer neither drifts nor
// fires before the alarm time. The clock can be replaced (tests); the timer is a Qt timer of the
// main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/base/DateTime.h"

class TRealAlarm : public QObject {
    Q_OBJECT

public:
    using TClock = std::function<TDateTime()>;

    // `clock` gives the current date and time (Now() when empty).
    explicit TRealAlarm(QObject* owner = nullptr, TClock clock = {});

    // Only the time of day counts; a running count keeps its old target until Active is set
    // again.
    TDateTime AlarmTime() const { return alarmTime_; }
    void SetAlarmTime(TDateTime time) { alarmTime_ = time; }
    // A label, a panel (TPanel), a button or a single-line edit shows the time left; any other
    // kind of widget is left alone and the alarm still fires. A deleted widget counts as none.
    QWidget* ShowObject() const { return showObject_; }
    void SetShowObject(QWidget* widget) { showObject_ = widget; }
    // True starts the count from the current time (to the alarm time today, or tomorrow when it
    // has passed); false stops it without raising OnAlarm.
    bool Active() const { return active_; }
    void SetActive(bool active);

    // Called with the alarm as sender once the count reaches zero, after the alarm has stopped;
    // it may set Active again to re-arm the alarm.
    std::function<void(TRealAlarm* sender)> OnAlarm;

    // The time left at the last start or tick, in whole seconds rounded up.
    int RemainingHours() const { return hours_; }
    int RemainingMinutes() const { return minutes_; }
    int RemainingSeconds() const { return seconds_; }
    // The milliseconds past the whole seconds at the start (not counted afterwards).
    int RemainingMilliseconds() const { return milliseconds_; }

    // The timer's handler.
    void TimerTick();
    const QTimer& Timer() const { return timer_; }

private:
    // Milliseconds from now to the target, never below 0.
    std::int64_t MillisecondsLeft() const;
    void SetRemaining(std::int64_t milliseconds);
    void ScheduleNextTick(std::int64_t milliseconds);

    TClock clock_;
    std::uint16_t hours_ = 0;
    std::uint16_t minutes_ = 0;
    std::uint16_t seconds_ = 0;
    std::uint16_t milliseconds_ = 0;
    TDateTime alarmTime_ = 0;
    // The date and time the running count ends at.
    TDateTime target_ = 0;
    QPointer<QWidget> showObject_;
    QTimer timer_;
    bool active_ = false;
};
