#pragma once
// How long the GUI thread stood still: a timer meant to fire every few milliseconds notes the
// longest gap between its ticks while the watch lives. A window that freezes while it fills a
// page shows as one long gap, however the work is split among the event loop's turns.
//
//   GuiStandstill watch;
//   ... let the window handle a reply, QTRY_... until it is done ...
//   QVERIFY2(watch.longestMs() < 2000, qPrintable(watch.report()));
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class GuiStandstill
{
public:
    explicit GuiStandstill(int tickMs = 10)
    {
        clock.start();
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.start(tickMs);
    }

    // The longest gap so far, the one still open included.
    qint64 longestMs() const { return qMax(longest, clock.elapsed() - lastTick); }
    QString report() const
    {
        return QStringLiteral("the GUI thread stood still for %1 ms").arg(longestMs());
    }

private:
    void tick()
    {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - lastTick);
        lastTick = now;
    }

    QTimer timer;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
};
