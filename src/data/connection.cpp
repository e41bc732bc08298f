#include "data/connection.h"

#include <QtGlobal>
#include <optional>

namespace connection {

QString defaultUser() {
    const QString user = qEnvironmentVariable("PGUSER");
    return user.isEmpty() ? QStringLiteral("sys") : user;
}

QString connectionStringFor(const QString &database, const QString &server) {
    return connectionStringFor(database, server, defaultUser());
}

QString connectionStringFor(const QString &database, const QString &server, const QString &user) {
    // No password is built in: libpq finds it (PGPASSWORD, ~/.pgpass) or the connection window
    // asks for it.
    return QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=") + database +
           QStringLiteral(";SERVER=") + server + QStringLiteral(";PORT=5432;UID=") + user +
           QStringLiteral(";PWD=;SSLmode=prefer;") +
           QStringLiteral(
               "ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;"
               "ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;"
               "MaxLongVarcharSize=8190;") +
           QStringLiteral(
               "Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;"
               "UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;"
               "LFConversion=1;UpdatableCursors=1;") +
           QStringLiteral(
               "TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;"
               "LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;XaOpt=1");
}

namespace {
// A value in libpq's own form, quoted (the driver joins the options with blanks).
QString libpqValue(const QString &v) {
    QString q = v;
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// A typed value with a ';' or a brace stays one value: braced, a '}' in it doubled, as the
// parser reads it.
QString odbcValue(const QString &v) {
    if (!v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('{')) &&
        !v.contains(QLatin1Char('}')))
        return v;
    QString braced = v;
    braced.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + braced + QLatin1Char('}');
}
}  // namespace

QString connectionStringFor(const Settings &s) {
    QString cs = connectionStringFor(odbcValue(s.database), odbcValue(s.server));
    // The same string with this port, user and password in place of the fixed ones.
    cs.replace(QStringLiteral(";PORT=5432;UID=") + defaultUser() + QStringLiteral(";PWD=;"),
               QStringLiteral(";PORT=%1;UID=%2;PWD=%3;")
                   .arg(odbcValue(s.port), odbcValue(s.user), odbcValue(s.password)));
    if (!s.sslmode.isEmpty())
        cs.replace(QStringLiteral(";SSLmode=prefer;"),
                   QStringLiteral(";SSLmode=") + odbcValue(s.sslmode) + QLatin1Char(';'));
    if (!s.sslrootcert.isEmpty())
        cs += QStringLiteral(";SSLrootcert=") + odbcValue(s.sslrootcert);
    return cs;
}

bool libpqEnvironmentSet() {
    for (const char *v : {"PGHOST", "PGHOSTADDR", "PGDATABASE", "PGPORT", "PGUSER", "PGSERVICE"})
        if (!qEnvironmentVariableIsEmpty(v))
            return true;
    return false;
}

namespace {
const QString PortOption = QStringLiteral("--port");

// The value of the last "--port" option; none when there is none.
std::optional<QString> portOption(const QStringList &args) {
    std::optional<QString> port;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == PortOption)
            port = args.value(++i);
        else if (args[i].startsWith(PortOption + QLatin1Char('=')))
            port = args[i].mid(PortOption.size() + 1);
    }
    return port;
}
}  // namespace

QStringList positionalArguments(const QStringList &args) {
    QStringList out;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == PortOption)
            ++i;
        else if (!args[i].startsWith(PortOption + QLatin1Char('=')))
            out << args[i];
    }
    return out;
}

Settings commandLineSettings(const QStringList &args) {
    const QStringList given = positionalArguments(args);
    Settings s;
    s.user = defaultUser();
    if (given.size() < 2 || given.at(1).isEmpty())
        return s;
    s.database = given.at(0);
    s.server = given.at(1);
    const QString pgport = qEnvironmentVariable("PGPORT");
    s.port = portOption(args).value_or(pgport.isEmpty() ? QStringLiteral("5432") : pgport);
    return s;
}

QString buildConnectionString(const QStringList &args) {
    // A name with ';' or braces stays one value.
    const Settings s = commandLineSettings(args);
    if (!s.server.isEmpty())
        return connectionStringFor(s);
    return connectionStringFor(QStringLiteral("mirel_erp"), QStringLiteral(TABEL_DEFAULT_SERVER));
}

QString serverListError(const QString &servers, const QString &ports) {
    const QStringList names = servers.split(QLatin1Char(','));
    if (names.size() > 1)
        for (const QString &n : names)
            if (n.trimmed().isEmpty())
                return QStringLiteral("В списке серверов пустое имя: серверы разделяются запятой.");
    if (ports.trimmed().isEmpty())
        return QString();
    const QStringList numbers = ports.split(QLatin1Char(','));
    for (const QString &p : numbers) {
        bool number = false;
        const int n = p.trimmed().toInt(&number);
        if (!number || n < 1 || n > 65535)
            return QStringLiteral("Порт - число от 1 до 65535.");
    }
    if (numbers.size() > 1 && numbers.size() != names.size())
        return QStringLiteral(
            "Портов через запятую должно быть столько же, сколько серверов, или один на все.");
    return QString();
}

QString forReading(const QString &cs) {
    // The parser keeps the last value of a key.
    return cs + QStringLiteral(";TargetSessionAttrs=prefer-standby");
}

QMap<QString, QString> parse(const QString &cs) {
    QMap<QString, QString> out;
    int i = 0;
    const int n = cs.size();
    while (i < n) {
        const int eq = cs.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = cs.mid(i, eq - i).trimmed().toUpper();
        int j = eq + 1;
        QString value;
        if (j < n && cs[j] == QLatin1Char('{')) {
            // Braced values may hold ';' and braces; "}}" inside is one '}'.
            for (++j; j < n; ++j) {
                if (cs[j] == QLatin1Char('}')) {
                    if (j + 1 < n && cs[j + 1] == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += cs[j];
            }
            const int semi = cs.indexOf(QLatin1Char(';'), j);
            i = semi < 0 ? n : semi + 1;
        } else {
            const int semi = cs.indexOf(QLatin1Char(';'), j);
            value = cs.mid(j, (semi < 0 ? n : semi) - j);
            i = semi < 0 ? n : semi + 1;
        }
        if (!key.isEmpty())
            out.insert(key, value);
    }
    return out;
}

void configure(QSqlDatabase &db, const QString &cs) {
    const auto p = parse(cs);
    db.setDatabaseName(p.value(QStringLiteral("DATABASE")));
    db.setHostName(p.value(QStringLiteral("SERVER")));
    // An empty PORT leaves the port to libpq (PGPORT, the service file, 5432). The driver takes
    // one port as a number: a list of them (one per server) goes among the options.
    const QString port = p.value(QStringLiteral("PORT"), QStringLiteral("5432"));
    const bool portList = port.contains(QLatin1Char(','));
    db.setPort(port.isEmpty() || portList ? -1 : port.toInt());
    db.setUserName(p.value(QStringLiteral("UID")));
    const QString pwd = p.value(QStringLiteral("PWD"));
    if (qEnvironmentVariableIsEmpty("PGPASSWORD") && !pwd.isEmpty())
        db.setPassword(pwd);
    QStringList options;
    if (portList)
        options << QStringLiteral("port=") + libpqValue(port);
    // Of several servers only the primary takes writes: the program's connection is made to it
    // alone, and after a failover the next connection finds the standby promoted in its place.
    // One server is a primary already, so nothing changes there. PGTARGETSESSIONATTRS, where
    // the administrator set it, decides instead.
    const QString target = p.value(QStringLiteral("TARGETSESSIONATTRS"));
    if (!target.isEmpty())
        options << QStringLiteral("target_session_attrs=") + libpqValue(target);
    else if (qEnvironmentVariableIsEmpty("PGTARGETSESSIONATTRS"))
        options << QStringLiteral("target_session_attrs=") +
                       libpqValue(QStringLiteral("read-write"));
    // The default mode leaves the choice to PGSSLMODE or the service file where they give one.
    const QString ssl = p.value(QStringLiteral("SSLMODE"));
    const bool libpqChooses =
        ssl == QLatin1String("prefer") &&
        (!qEnvironmentVariableIsEmpty("PGSSLMODE") || !qEnvironmentVariableIsEmpty("PGSERVICE"));
    if (!ssl.isEmpty() && !libpqChooses)
        options << QStringLiteral("sslmode=") + libpqValue(ssl);
    const QString rootcert = p.value(QStringLiteral("SSLROOTCERT"));
    if (!rootcert.isEmpty())
        options << QStringLiteral("sslrootcert=") + libpqValue(rootcert);
    options << QStringLiteral("connect_timeout=10")
            // A link that stalls (a switch, a Wi-Fi drop, a sleeping laptop) is given up by the
            // kernel within about 30 seconds: keepalives probe it from 10 s of silence on, and
            // the user timeout ends it once 30 s passed unanswered (measured with every packet
            // dropped: 30.6 s). A link the kernel cannot see stalled (a proxy that swallows the
            // traffic but acknowledges it) the program's own watch ends (link_watch.h).
            << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=10")
            << QStringLiteral("keepalives_interval=5") << QStringLiteral("keepalives_count=3")
            << QStringLiteral("tcp_user_timeout=30000");
    db.setConnectOptions(options.join(QLatin1Char(';')));
}

}  // namespace connection
