#pragma once
// The on-request screenshot scenes of the window tests. They run only when
// VEXTORA_SCREENSHOT_DIR names a folder and there is a real X display (xvfb-run,
// QT_QPA_PLATFORM=xcb); the whole screen is captured there with ImageMagick's import while
// the window is shown, so what was captured is what the display really drew.
#include <QProcess>
#include <QString>
#include <QTest>

// The folder for the pictures; empty when no scene is wanted.
inline QString screenshotFolder()
{
    return qEnvironmentVariable("VEXTORA_SCREENSHOT_DIR");
}

// Lets the windows paint for settleMs, then captures the screen into the folder as `name`.
inline bool captureScreen(const QString& name, int settleMs = 400)
{
    QTest::qWait(settleMs);
    return QProcess::execute(QStringLiteral("/usr/bin/import"),
                             {QStringLiteral("-window"), QStringLiteral("root"),
                              screenshotFolder() + QLatin1Char('/') + name})
        == 0;
}
