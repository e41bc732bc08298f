/*
 * Builds the parts of a PDF/A-1b file beyond its pages: dates in the document-information and XMP
 * forms, the XMP metadata packet, and an sRGB profile read from disk. Both date forms convert to
 * UTC first, so they carry the same instant with a zero offset.
 */
#include "output/pdf_archive.h"

#include <QFile>

namespace report::pdf {

namespace {

QString escaped(const QString &s) {
    // XMP is XML, so titles and names are escaped for markup characters before they go into
    // element text.
    return s.toHtmlEscaped();
}

QByteArray xmpDate(const QDateTime &t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss+00:00")).toLatin1();
}

}  // namespace

QByteArray infoDate(const QDateTime &t) {
    return "D:" + t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "+00'00'";
}

QByteArray metadata(const QString &title, const QString &creator, const QDateTime &created) {
    QByteArray x =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
        "<pdfaid:part>1</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n"
        "</rdf:Description>\n";
    // An empty title leaves out the whole dc:title description.
    if (!title.isEmpty())
        x += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
             "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
             escaped(title).toUtf8() +
             "</rdf:li></rdf:Alt></dc:title>\n"
             "</rdf:Description>\n";
    // The creator is written as both CreatorTool and Producer, and the creation time as both
    // CreateDate and ModifyDate.
    x += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
         "<xmp:CreatorTool>" +
         escaped(creator).toUtf8() + "</xmp:CreatorTool>\n<xmp:CreateDate>" + xmpDate(created) +
         "</xmp:CreateDate>\n<xmp:ModifyDate>" + xmpDate(created) +
         "</xmp:ModifyDate>\n"
         "</rdf:Description>\n"
         "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
         "<pdf:Producer>" +
         escaped(creator).toUtf8() +
         "</pdf:Producer>\n"
         "</rdf:Description>\n"
         "</rdf:RDF>\n</x:xmpmeta>\n";
    // Room for the packet to be changed in place, as XMP asks.
    for (int i = 0; i < 20; ++i) x += QByteArray(99, ' ') + '\n';
    // The "w" of the end marker marks the packet as writable in place, which the padding above
    // makes room for.
    return x + "<?xpacket end=\"w\"?>";
}

QByteArray srgbProfile() {
    // icc-profiles-free's, else colord's.
    for (const char *path :
         {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/colord/sRGB.icc"}) {
        QFile f(QString::fromLatin1(path));
        // The first path that opens and holds a suitable profile is used. A file too short for the
        // 128-byte header, with another major version at byte 8, or without an RGB colour space is
        // skipped for the next path.
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray profile = f.readAll();
            // A profile of version 2: the only ones PDF/A-1 admits.
            if (profile.size() > 128 && profile[8] == 2 && profile.mid(16, 4) == "RGB ")
                return profile;
        }
    }
    return {};
}

}  // namespace report::pdf
