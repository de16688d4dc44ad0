#include "core/ApplicationIdentity.h"
#include "core/AuthDataMigration.h"
#include "core/CommandLine.h"
#include "core/Logger.h"
#include "core/ScrollBarStyle.h"
#include "core/TranscodeImage.h"
#include "image/ImageConverter.h"
#include "ui/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The platform must be chosen before the application object exists.
    CommandLine::selectOffscreenPlatformIfNeeded(argc, argv);
    QApplication app(argc, argv);

    Logger::instance()->init();

    // Started in both modes, although converting from the command line never uses it.
    ImageConverter::initializeLibrary();

    applyApplicationIdentity();
    migrateAuthData();
    app.setStyleSheet(scrollBarStyleSheet());

    CommandLine commandLine;
    commandLine.process(QCoreApplication::arguments());

    if (commandLine.requestsTranscode()) {
        // ImageMagick is not terminated on this path: the process simply ends.
        const TranscodeRequest request = commandLine.transcodeRequest();
        return transcodeImage(request.inputPath, request.outputPath, request.quality,
                              request.format, request.keepMetadata)
            ? 0
            : 1;
    }

    MainWindow window;
    window.show();
    const int exitCode = app.exec();

    // Before the window goes; nothing may use the library after this.
    ImageConverter::terminateLibrary();

    return exitCode;
}
