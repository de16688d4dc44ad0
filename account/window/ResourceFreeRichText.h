#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

class QLabel;

// Rich text from the web service, shown in a label without reading any resource. A label's
// text document loads what markup names (<img src>, background images, imported style
// sheets) from local files, on the GUI thread: a FIFO named there freezes the window, a
// local picture is drawn. The document asks its parent first, and that parent is made an
// object of this class, which answers every resource with one transparent pixel; a resource
// that answers with a picture is never looked for anywhere else, so nothing is opened.
class ResourceFreeRichText : public QObject
{
    Q_OBJECT

public:
    // Shows html in label as rich text, markup kept as it is. Should the label's document
    // ever be out of reach, the text is shown as plain text instead.
    static void show(QLabel* label, const QString& html);

    // Called by the guarded document for every resource it needs.
    Q_INVOKABLE QVariant loadResource(int type, const QUrl& name);

private:
    explicit ResourceFreeRichText(QObject* parent);
    // Puts the label's current document under a guard; false when it has none.
    static bool guardDocument(QLabel* label);
};
