/*
 * Checks the hover state machine that decides when the panel opens and folds, without a window or
 * a clock: each call to update() gets the pointer, button and interaction state and the time in
 * seconds. A table first sets up a state directly and compares both the answer and the state after
 * one call. Sequences then run one state through many samples, so a countdown begun at one sample
 * ends at a later one. A last table checks suspendUntilExit() by itself. States are compared as
 * text, so a failure prints their fields.
 */
#include "interface/HoverState.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using Result = std::optional<bool>;
Q_DECLARE_METATYPE(HoverState)
Q_DECLARE_METATYPE(Result)

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The four builders below fill HoverState by position, in the order previousInside, deadline,
// target, waitingForExit. Reordering those fields would change what each builder means, and the
// two neighbouring bools would still compile.
HoverState fresh()
{
    return {};
}
HoverState waiting()
{
    return {std::nullopt, std::nullopt, false, true};
}
// Settled means that nothing is counting down: the last sample and the target agree and there is
// no deadline.
HoverState settled(bool side)
{
    return {side, std::nullopt, side, false};
}
// A countdown towards side that ends at due, an absolute time on the same scale as now and not a
// remaining delay.
HoverState pending(bool side, double due)
{
    return {side, due, side, false};
}

QByteArray describe(const HoverState &s)
{
    // Generic, so it takes the optional bool and the optional double alike. An absent value prints
    // as "-", which keeps it apart from false, printed as 0.
    const auto opt = [](auto v) { return v ? QByteArray::number(double(*v)) : QByteArray("-"); };
    return "previousInside=" + opt(s.previousInside) + " deadline=" + opt(s.deadline)
        + " target=" + QByteArray::number(s.target) + " waiting=" + QByteArray::number(s.waitingForExit);
}

QByteArray describe(Result r)
{
    // The first test asks whether there is an answer, the second what it is: false is a decision
    // to fold, absent means nothing to do.
    return r ? (*r ? "true" : "false") : "absent";
}

// One sample of a sequence, with what the machine should answer to it.
struct Sample {
    // Rows fill these by position and leave off trailing defaults, so {5.0, out, absent, false,
    // true} is an interaction without a pressed button.
    double now;
    bool inside;
    Result expected;
    bool mouseDown = false;
    bool interacting = false;
    bool suspendFirst = false;
};

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, and below
// Sample because it needs the complete type.
Q_DECLARE_METATYPE(QList<Sample>)

class HoverStateTest : public QObject
{
    Q_OBJECT

private slots:
    void transition_data();
    void transition();
    void sequence_data();
    void sequence();
    void suspendTakesAnyStateToWaiting_data();
    void suspendTakesAnyStateToWaiting();
};

// Every row of the machine's transition table, from a state set up directly.
void HoverStateTest::transition_data()
{
    QTest::addColumn<HoverState>("from");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<bool>("mouseDown");
    QTest::addColumn<bool>("interacting");
    QTest::addColumn<double>("now");
    QTest::addColumn<HoverState>("to");
    QTest::addColumn<Result>("result");

    // An empty optional: most transitions only start, keep or drop a countdown and answer nothing.
    const Result absent;
    QTest::newRow("fresh, button held") << fresh() << true << true << false << 1.0 << waiting() << absent;
    // The target stays true while previousInside and the deadline are cleared: parking forgets the
    // pointer but not the side the panel was on.
    QTest::newRow("settled, button held outside")
        << settled(true) << false << true << false << 1.0
        << HoverState{std::nullopt, std::nullopt, true, true} << absent;
    // The button wins over everything else given here: the pending deadline is dropped although
    // the pointer is inside and an interaction is running.
    QTest::newRow("pending, button held")
        << pending(false, 2.0) << true << true << true << 1.0 << waiting() << absent;
    QTest::newRow("waiting, button held")
        << waiting() << false << true << false << 1.0 << waiting() << absent;
    QTest::newRow("waiting, inside") << waiting() << true << false << false << 1.0 << waiting() << absent;
    // The first sample outside ends the parking and starts a fold countdown at once: 1.0 + 0.65 =
    // 1.65.
    QTest::newRow("waiting, outside")
        << waiting() << false << false << false << 1.0 << pending(false, 1.65) << absent;
    // Opening takes 0.45 s and folding 0.65 s, so the same time gives 1.45 here and 1.65 in the
    // next row.
    QTest::newRow("fresh, inside") << fresh() << true << false << false << 1.0 << pending(true, 1.45)
                                   << absent;
    QTest::newRow("fresh, outside") << fresh() << false << false << false << 1.0 << pending(false, 1.65)
                                    << absent;
    QTest::newRow("settled inside, inside")
        << settled(true) << true << false << false << 9.0 << settled(true) << absent;
    QTest::newRow("settled outside, outside, interacting")
        << settled(false) << false << false << true << 9.0 << settled(false) << absent;
    QTest::newRow("settled inside, outside")
        << settled(true) << false << false << false << 9.0 << pending(false, 9.65) << absent;
    QTest::newRow("settled outside, inside")
        << settled(false) << true << false << false << 9.0 << pending(true, 9.45) << absent;
    QTest::newRow("pending open, outside")
        << pending(true, 1.45) << false << false << false << 1.2 << pending(false, 1.85) << absent;
    // The deadline is a new one although the number is the same: 1.2 + 0.45 happens to equal the
    // old 1.65. Only the side changes.
    QTest::newRow("pending fold, inside")
        << pending(false, 1.65) << true << false << false << 1.2 << pending(true, 1.65) << absent;
    QTest::newRow("pending open, before due")
        << pending(true, 1.45) << true << false << false << 1.44 << pending(true, 1.45) << absent;
    QTest::newRow("pending fold, before due")
        << pending(false, 1.65) << false << false << false << 1.64 << pending(false, 1.65) << absent;
    // The deadline itself counts as reached, so 1.45 opens while 1.44 above does not.
    QTest::newRow("pending open, due exactly")
        << pending(true, 1.45) << true << false << false << 1.45 << settled(true) << Result(true);
    QTest::newRow("pending open, overdue, interacting")
        << pending(true, 1.45) << true << false << true << 3.0 << settled(true) << Result(true);
    QTest::newRow("pending fold, due exactly")
        << pending(false, 1.65) << false << false << false << 1.65
        << HoverState{false, std::nullopt, false, false} << Result(false);
    // An interaction holds only a fold. The deadline stays at 1.65, so the fold can come as soon
    // as the interaction ends, without a second countdown.
    QTest::newRow("pending fold, overdue, interacting")
        << pending(false, 1.65) << false << false << true << 3.0 << pending(false, 1.65) << absent;
    // No comparison with NaN is true, so the deadline never counts as reached and the state stays
    // as it was.
    QTest::newRow("pending open, NaN time")
        << pending(true, 1.45) << true << false << false << notANumber << pending(true, 1.45) << absent;
    QTest::newRow("fresh, NaN time") << fresh() << true << false << false << notANumber
                                     << HoverState{true, notANumber, true, false} << absent;
}

void HoverStateTest::transition()
{
    QFETCH(HoverState, from);
    QFETCH(bool, inside);
    QFETCH(bool, mouseDown);
    QFETCH(bool, interacting);
    QFETCH(double, now);
    QFETCH(HoverState, to);
    QFETCH(Result, result);

    HoverState state = from;
    const Result got = state.update(inside, mouseDown, interacting, now);
    QCOMPARE(describe(got), describe(result));
    // NaN is not equal even to itself, so it is checked with isnan. Both deadlines then become 0,
    // and the text comparison below covers the other fields.
    if (to.deadline && std::isnan(*to.deadline)) {
        QVERIFY(state.deadline && std::isnan(*state.deadline));
        state.deadline = to.deadline = 0;
    }
    // Comparing text also absorbs rounding: numbers print with six significant digits, so the sum
    // 1.2 + 0.45 matches a written 1.65 even if the last bits differ.
    QCOMPARE(describe(state), describe(to));
}

// Sequences of samples as the shell's 0.12 s tick sends them.
void HoverStateTest::sequence_data()
{
    QTest::addColumn<QList<Sample>>("samples");
    const Result absent;
    const bool in = true, out = false;

    QTest::newRow("staying inside opens at the first tick at or after 0.45 s, then stays quiet")
        << QList<Sample>{{0, in, absent}, {0.12, in, absent}, {0.24, in, absent}, {0.36, in, absent},
               {0.48, in, true}, {0.60, in, absent}, {5.0, in, absent}, {50.0, in, absent}};

    // The first outside sample at 1.0 sets the deadline to 1.65: 1.64 is still quiet, 1.66 folds,
    // and later samples outside stay quiet.
    QTest::newRow("leaving after opening folds 0.65 s after the first outside sample")
        << QList<Sample>{{0, in, absent}, {0.48, in, true}, {1.0, out, absent}, {1.36, out, absent},
               {1.64, out, absent}, {1.66, out, false}, {1.77, out, absent}, {9.0, out, absent}};

    // The tick's clock jumps when the computer resumes: every decision still comes once.
    QTest::newRow("hours between two samples inside open once")
        << QList<Sample>{{0, in, absent}, {0.12, in, absent}, {3 * 3600.0, in, true},
               {3 * 3600.0 + 0.12, in, absent}, {3 * 3600.0 + 0.24, in, absent}};
    QTest::newRow("hours between two samples outside fold once")
        << QList<Sample>{{0, in, absent}, {0.48, in, true}, {1.0, out, absent}, {7200.0, out, false},
               {7200.12, out, absent}, {7200.24, in, absent}, {7200.72, in, true}};

    // The return at 1.5 sets a new deadline of 1.95, so 1.9 is quiet and 2.0 answers true,
    // although no fold was reported in between.
    QTest::newRow("out and back within 0.65 s restarts the open countdown from the return")
        << QList<Sample>{{0, in, absent}, {0.48, in, true}, {1.0, out, absent}, {1.5, in, absent},
               {1.62, in, absent}, {1.9, in, absent}, {2.0, in, true}};

    QTest::newRow("a fold held by an interaction is reported at the first sample after it")
        << QList<Sample>{{0, out, absent}, {0.7, out, absent, false, true}, {5.0, out, absent, false, true},
               {5.12, out, false}, {5.24, out, absent}};

    QTest::newRow("an interaction does not hold an opening")
        << QList<Sample>{{0, in, absent, false, true}, {0.45, in, true, false, true}};

    // Inside samples at 1.12 and 3.0 start nothing after the press. Leaving at 4.0 sets the
    // deadline to 4.65, between the last two samples.
    QTest::newRow("a press parks the machine until the pointer has left")
        << QList<Sample>{{0, in, absent}, {0.48, in, true}, {1.0, in, absent, true}, {1.12, in, absent},
               {3.0, in, absent}, {4.0, out, absent}, {4.64, out, absent}, {4.66, out, false}};

    QTest::newRow("holding the button keeps it parked even outside") << QList<Sample>{{0, out, absent, true},
        {1.0, out, absent, true}, {2.0, out, absent}, {2.64, out, absent}, {2.66, out, false}};

    QTest::newRow("an explicit suspension waits for the pointer to leave")
        << QList<Sample>{{0, in, absent}, {0.48, in, true}, {0.6, in, absent, false, false, true},
               {2.0, in, absent}, {2.1, out, absent}, {2.74, out, absent}, {2.76, out, false}};

    // The open was due at 0.45. Suspended at 0.3, the state has no deadline left, and staying
    // inside starts no other.
    QTest::newRow("a suspension while inside a pending open drops it") << QList<Sample>{
        {0, in, absent}, {0.3, in, absent, false, false, true}, {0.5, in, absent}, {1.0, in, absent}};
}

void HoverStateTest::sequence()
{
    QFETCH(QList<Sample>, samples);
    // One state lives through the whole row, so each answer depends on the samples before it. The
    // first mismatch therefore ends the row.
    HoverState state;
    for (const Sample &s : samples) {
        // The suspension comes before the update of the same sample, so that sample already meets
        // a parked machine.
        if (s.suspendFirst)
            state.suspendUntilExit();
        const Result got = state.update(s.inside, s.mouseDown, s.interacting, s.now);
        if (got != s.expected)
            QFAIL(qPrintable(QStringLiteral("at %1 s: got %2, expected %3")
                    .arg(s.now)
                    .arg(QString::fromLatin1(describe(got)), QString::fromLatin1(describe(s.expected)))));
    }
}

void HoverStateTest::suspendTakesAnyStateToWaiting_data()
{
    QTest::addColumn<HoverState>("from");
    QTest::newRow("fresh") << fresh();
    QTest::newRow("settled") << settled(true);
    QTest::newRow("pending open") << pending(true, 3.0);
    QTest::newRow("waiting") << waiting();
}

void HoverStateTest::suspendTakesAnyStateToWaiting()
{
    QFETCH(HoverState, from);
    HoverState state = from;
    state.suspendUntilExit();
    // The target is taken from the starting state: settled(true) must end with target 1, fresh()
    // with the one it had.
    QCOMPARE(describe(state), describe(HoverState{std::nullopt, std::nullopt, from.target, true}));
}

QTEST_APPLESS_MAIN(HoverStateTest)
#include "tst_hoverstate.moc"
