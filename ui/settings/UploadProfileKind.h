#pragma once
// What the profile row of one upload kind (FTP, OSS or COS) needs from the configuration
// store, the settings page and the uploader, so that the three rows share one set of
// refill, create, delete and rename steps.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;

struct UploadProfileEntry
{
    QString name;
    bool isDefault = false;
};

struct UploadProfileKind
{
    QComboBox* combo = nullptr;
    QString newDialogTitle;
    QString renameDialogTitle;
    std::function<QList<UploadProfileEntry>()> entries;  // store order
    std::function<QStringList()> names;
    // Store operations; false when the store could not write its file.
    std::function<bool(const QString& name)> addNew;
    std::function<bool(const QString& name)> remove;
    std::function<bool(const QString& oldName, const QString& newName)> rename;
    std::function<void(const QString& name)> show;
    // Hands the kind's default configuration to its uploader.
    std::function<void()> configureUploader;
};
