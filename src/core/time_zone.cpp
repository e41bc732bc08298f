/*
 * Sets TZ to the system zone file only when TZ is unset.
 */
#include "core/time_zone.h"

#include <QByteArray>
#include <QtGlobal>

void settleTimeZone() {
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
}
