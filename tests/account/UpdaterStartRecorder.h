#pragma once
// Stands in for the elevated start of the updater: records every start and answers with
// the chosen outcome, so a test sees the exact command line without starting anything.
#include "account/UpdaterLauncher.h"

#include <QList>
#include <QString>
#include <QStringList>

class UpdaterStartRecorder
{
public:
    struct Start
    {
        QString file;
        QStringList arguments;
        QString workingDirectory;
    };

    QList<Start> starts;
    bool startSucceeds = true;

    UpdaterLauncher::StartFunction startFunction()
    {
        return [this](const QString& file, const QStringList& arguments, const QString& dir) {
            starts.append({file, arguments, dir});
            return startSucceeds;
        };
    }
};
