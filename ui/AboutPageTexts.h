#pragma once
// Texts of the about page: the built-in version history and the legal documents.

#include <QList>
#include <QString>

struct AboutSection
{
    QString title;
    QString body;          // rich text, one paragraph
    bool warning = false;  // shown on the warning card instead of the plain card
};

namespace AboutPageTexts {

// The product's web site, opened by the about page and named in its texts.
QString productSite();

QString technicalInfo();
QString developerInfo();
QString builtInVersionHistory();

QString privacyIntro();
QList<AboutSection> privacySections();
QString disclaimerNotice();
QList<AboutSection> disclaimerSections();
QString agreementIntro();
QList<AboutSection> agreementSections();

}  // namespace AboutPageTexts
