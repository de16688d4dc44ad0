#pragma once
// Runs code inside the application's own event loop and tells whether it asked the
// application to quit: an accepted update ends the program through QCoreApplication::quit,
// which only acts while that loop runs.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <functional>

class QuitObserver : public QObject
{
public:
    // Starts `start` in the loop and runs it until the application quits, `settled` holds,
    // or `guardMs` pass; true when it quit.
    static bool quitsWhile(const std::function<void()>& start, const std::function<bool()>& settled,
                           int guardMs = 30000)
    {
        QuitObserver observer;
        QCoreApplication::instance()->installEventFilter(&observer);
        QTimer::singleShot(0, start);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (settled())
                QCoreApplication::exit(kSettled);
        });
        poll.start(20);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kGuardTime); });
        guard.start(guardMs);
        const int code = QCoreApplication::exec();
        QCoreApplication::instance()->removeEventFilter(&observer);
        return observer.quitRequested && code == 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            quitRequested = true;
        return false;
    }

private:
    static constexpr int kSettled = 7;
    static constexpr int kGuardTime = 99;
    bool quitRequested = false;
};
