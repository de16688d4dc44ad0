#pragma once
#include <QString>

// Why the settings file at filePath cannot be written (its folder is missing or not a
// folder, the path is not a file, or it cannot be opened for writing); empty when it can.
// The file's content is left as it is.
QString settingsFileWriteProblem(const QString& filePath);
