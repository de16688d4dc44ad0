#include "account/window/ResourceFreeRichText.h"

#include <QLabel>
#include <QPixmap>
#include <QTextDocument>

ResourceFreeRichText::ResourceFreeRichText(QObject* parent) : QObject(parent)
{}

void ResourceFreeRichText::show(QLabel* label, const QString& html)
{
    // The label makes its document when it first holds rich text, and parses that text at
    // once: the document is guarded before the service's text reaches it.
    label->setTextFormat(Qt::RichText);
    if (!guardDocument(label)) {
        label->setText(QStringLiteral("<p></p>"));
        if (!guardDocument(label)) {
            label->setTextFormat(Qt::PlainText);
            label->setText(html);
            return;
        }
    }
    label->setText(html);
}

bool ResourceFreeRichText::guardDocument(QLabel* label)
{
    auto* document = label->findChild<QTextDocument*>();
    if (!document)
        return false;
    if (qobject_cast<ResourceFreeRichText*>(document->parent()))
        return true;
    // The guard belongs to the label's text control, so document and guard go with it.
    auto* guard = new ResourceFreeRichText(document->parent());
    document->setParent(guard);
    return true;
}

QVariant ResourceFreeRichText::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    // A picture for every kind: the document caches resources by address alone, and an
    // image looked up where a style sheet was cached would be read from the file again.
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    return blank;
}
