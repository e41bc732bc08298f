#include "data/typed_text.h"

namespace typedtext {

bool isOneLine(const QString &text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return false;
        switch (c.category()) {
            case QChar::Other_Control:        // NUL to U+001F, DEL, U+0080 to U+009F
            case QChar::Separator_Line:       // U+2028
            case QChar::Separator_Paragraph:  // U+2029
                return false;
            default:
                break;
        }
    }
    return true;
}

QString refusal(const QString &caption, const QString &text) {
    if (isOneLine(text))
        return {};
    return QStringLiteral("Поле «%1» содержит недопустимые символы.").arg(caption);
}

}  // namespace typedtext
