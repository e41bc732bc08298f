#include "app/openers.h"

QString openerName(Opener key) {
    switch (key) {
        case Opener::N1:
            return QStringLiteral("N1");
        case Opener::N3:
            return QStringLiteral("N3");
        case Opener::N4:
            return QStringLiteral("N4");
        case Opener::N6:
            return QStringLiteral("N6");
        case Opener::N8:
            return QStringLiteral("N8");
        case Opener::N33:
            return QStringLiteral("N33");
        case Opener::N28:
            return QStringLiteral("N28");
        case Opener::N31:
            return QStringLiteral("N31");
        case Opener::N9:
            return QStringLiteral("N9");
        case Opener::N13:
            return QStringLiteral("N13");
        case Opener::N20:
            return QStringLiteral("N20");
        case Opener::N22:
            return QStringLiteral("N22");
        case Opener::N18:
            return QStringLiteral("N18");
        case Opener::N19:
            return QStringLiteral("N19");
        case Opener::N17:
            return QStringLiteral("N17");
        case Opener::N23:
            return QStringLiteral("N23");
        case Opener::N24:
            return QStringLiteral("N24");
        case Opener::N25:
            return QStringLiteral("N25");
        case Opener::NAbsences:
            return QStringLiteral("NAbsences");
        case Opener::NT13:
            return QStringLiteral("NT13");
        case Opener::N10:
            return QStringLiteral("N10");
        case Opener::N26:
            return QStringLiteral("N26");
        case Opener::N27:
            return QStringLiteral("N27");
        case Opener::N30:
            return QStringLiteral("N30");
        case Opener::Button5:
            return QStringLiteral("Button5");
        case Opener::Button6:
            return QStringLiteral("Button6");
        case Opener::Button7:
            return QStringLiteral("Button7");
        case Opener::Button9:
            return QStringLiteral("Button9");
        case Opener::ConnectionSettings:
            return QStringLiteral("ConnectionSettings");
    }
    return {};
}

std::optional<Opener> openerNamed(const QString &name) {
    for (Opener key : AllOpeners)
        if (openerName(key) == name)
            return key;
    return std::nullopt;
}
