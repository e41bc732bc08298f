#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What an archival PDF (PDF/A-1b) carries besides its pages: metadata in XMP that says so and
// repeats the document's information, and the colour profile its colours are meant in.
namespace report::pdf {

// A date as the document's information writes it: D:20261114093000+00'00'.
QByteArray infoDate(const QDateTime &t);

// The XMP packet of the document: PDF/A-1, conformance B; the title, creator and producer, the
// dates of creation and change, all as the document's information has them.
QByteArray metadata(const QString &title, const QString &creator, const QDateTime &created);

// The sRGB colour profile (ICC, version 2) of Debian's packages; empty when none is installed.
QByteArray srgbProfile();

}  // namespace report::pdf
