/*
 * Checks the alarm by moving a clock by hand and calling its tick directly, so only the last test
 * waits for real time. The fixture gives the alarm a function that reads `now`, and its handler
 * counts the firings and keeps the sender. A test sets the alarm time, activates the alarm and
 * then ticks. Advance moves the clock alone, while Tick also runs the alarm's tick, which lets a
 * test play late ticks. The last test leaves the clock out and runs the Qt event loop instead.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <memory>

#include "Support/Allarme.h"
#include "Support/Controlli.h"
#include "platform/base/Codec.h"

namespace {

// An alarm over a clock the test moves by hand.
struct AlarmFixture : public ::testing::Test {
    TDateTime now = EncodeDate(2024, 5, 20) + EncodeTime(10, 0, 0, 0);
    // The lambda reads `now` at each call, so a change to the member is seen at the next tick.
    TRealAlarm alarm{nullptr, [this] { return now; }};
    int fired = 0;
    TRealAlarm* sender = nullptr;

    AlarmFixture() {
        alarm.OnAlarm = [this](TRealAlarm* s) {
            ++fired;
            sender = s;
        };
    }
    // A TDateTime counts days, and a day has 86,400,000 milliseconds.
    void Advance(int milliseconds) { now += milliseconds / 86400000.0; }
    // One timer tick, `milliseconds` after the previous one.
    void Tick(int milliseconds = 1000) {
        Advance(milliseconds);
        alarm.TimerTick();
    }
};

// Takes only a label, a panel, a button or a line edit; the last line assumes the line edit
// without a test.
std::string Shown(QWidget& widget) {
    if (auto* label = qobject_cast<QLabel*>(&widget)) return S(label->text());
    if (auto* panel = qobject_cast<TPanel*>(&widget)) return S(panel->Caption());
    if (auto* button = qobject_cast<QAbstractButton*>(&widget)) return S(button->text());
    return S(qobject_cast<QLineEdit*>(&widget)->text());
}

}  // namespace

TEST_F(AlarmFixture, FiresOnTheFifthTickForATimeFiveSecondsAhead) {
    for (auto widget : std::initializer_list<std::shared_ptr<QWidget>>{
             std::make_shared<TLabel>(), std::make_shared<TPanel>(), std::make_shared<TBitBtn>(),
             std::make_shared<TEdit>()}) {
        // The rounds share one alarm, so the count and the clock go back to their start for each
        // widget.
        fired = 0;
        now = EncodeDate(2024, 5, 20) + EncodeTime(10, 0, 0, 0);
        alarm.SetShowObject(widget.get());
        alarm.SetAlarmTime(EncodeTime(10, 0, 5, 0));
        alarm.SetActive(true);
        EXPECT_EQ(alarm.RemainingSeconds(), 5);
        EXPECT_TRUE(alarm.Timer().isActive());
        for (const char* expected : {"00:00:04", "00:00:03", "00:00:02", "00:00:01"}) {
            Tick();
            EXPECT_EQ(Shown(*widget), expected);
            EXPECT_EQ(fired, 0);
        }
        Tick();
        EXPECT_EQ(Shown(*widget), "00:00:00");
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(sender, &alarm);
        EXPECT_FALSE(alarm.Active());
        EXPECT_FALSE(alarm.Timer().isActive());
        // One tick more after the alarm has fired must not fire it again.
        Tick();
        EXPECT_EQ(fired, 1);
    }
}

// From 10:00 to 9:00 the next day is 23 hours; one second later 22:59:59 is left.
TEST_F(AlarmFixture, ATimeAlreadyPassedCountsToTheSameTimeTomorrow) {
    QLabel label;
    alarm.SetShowObject(&label);
    alarm.SetAlarmTime(EncodeTime(9, 0, 0, 0));
    alarm.SetActive(true);
    EXPECT_EQ(alarm.RemainingHours(), 23);
    EXPECT_EQ(alarm.RemainingMinutes(), 0);
    EXPECT_EQ(alarm.RemainingSeconds(), 0);
    Tick();
    EXPECT_EQ(S(label.text()), "22:59:59");
}

TEST_F(AlarmFixture, TheTimeLeftComesFromTheClockNotFromCountingTicks) {
    QLabel label;
    alarm.SetShowObject(&label);
    alarm.SetAlarmTime(EncodeTime(10, 0, 5, 0));
    alarm.SetActive(true);
    Tick(3000);  // a late tick
    EXPECT_EQ(S(label.text()), "00:00:02");
    // The clock is now at 10:00:04.5. The half second left is shown rounded up as 00:00:01, so
    // zero does not appear before the alarm fires.
    Tick(1500);  // half a second before the alarm time: not yet
    EXPECT_EQ(S(label.text()), "00:00:01");
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(alarm.Timer().interval(), 500);  // the next tick comes at the alarm time
    Tick(500);
    EXPECT_EQ(fired, 1);
}

TEST_F(AlarmFixture, AnUnlistedDisplayIsSkippedAndTheAlarmStillFires) {
    QSlider slider;
    alarm.SetShowObject(&slider);
    alarm.SetAlarmTime(EncodeTime(10, 0, 2, 0));
    alarm.SetActive(true);
    Tick();
    Tick();
    EXPECT_EQ(fired, 1);

    // No display at all, or one deleted meanwhile.
    auto label = std::make_unique<QLabel>();
    // The label is deleted while the alarm still has it as its display. The clock stands at
    // 10:00:02, so a single tick reaches the new alarm time.
    alarm.SetShowObject(label.get());
    label.reset();
    alarm.SetAlarmTime(EncodeTime(10, 0, 3, 0));
    alarm.SetActive(true);
    Tick();
    EXPECT_EQ(fired, 2);
}

TEST_F(AlarmFixture, StoppingAndRestarting) {
    alarm.SetAlarmTime(EncodeTime(10, 0, 10, 0));
    alarm.SetActive(true);
    Tick(4000);
    alarm.SetActive(false);
    EXPECT_FALSE(alarm.Timer().isActive());
    // The clock goes to 10:00:14, past the alarm time of 10:00:10, but a stopped alarm does not
    // fire.
    Tick(10000);
    EXPECT_EQ(fired, 0);
    // A new alarm time counts only from the next start; a second start restarts from now.
    alarm.SetAlarmTime(EncodeTime(10, 0, 30, 0));
    // Still the 6 seconds left at the stop (10 less 4). The start below counts from 10:00:14 to
    // 10:00:30, which is 16, and the restart two seconds later gives 14.
    EXPECT_EQ(alarm.RemainingSeconds(), 6);
    alarm.SetActive(true);
    EXPECT_EQ(alarm.RemainingSeconds(), 16);
    Advance(2000);
    alarm.SetActive(true);
    EXPECT_EQ(alarm.RemainingSeconds(), 14);
}

TEST_F(AlarmFixture, AHandlerThatShowsAWindowSeesNoSecondAlarmAndMayReArm) {
    int inside = 0;
    alarm.OnAlarm = [&](TRealAlarm* s) {
        ++inside;
        // Comes while the handler is still running; if it fired again, `inside` would be more than
        // 1 after the first Tick.
        s->TimerTick();  // what a running event loop under a modal window would do
        s->SetAlarmTime(EncodeTime(10, 0, 2, 0));
        // Activating from within the handler has to last after it returns: the alarm is active
        // afterwards and fires at 10:00:02.
        s->SetActive(true);
    };
    alarm.SetAlarmTime(EncodeTime(10, 0, 1, 0));
    alarm.SetActive(true);
    Tick();
    EXPECT_EQ(inside, 1);
    EXPECT_TRUE(alarm.Active());
    Tick();
    EXPECT_EQ(inside, 2);
}

TEST(RealAlarm, TheQtTimerDrivesTheCount) {
    TRealAlarm alarm;
    int fired = 0;
    alarm.OnAlarm = [&](TRealAlarm*) { ++fired; };
    // 300 ms ahead, so that a real run takes a moment only.
    alarm.SetAlarmTime(Now() + 300 / 86400000.0);
    alarm.SetActive(true);
    // Ends the loop after five seconds if the alarm never fires, so the test fails instead of
    // hanging.
    QDeadlineTimer deadline(5000);
    while (fired == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(fired, 1);
}
