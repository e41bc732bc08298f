#include "rules/import/import_kinds.h"

#include <QRegularExpression>
#include <QSettings>

namespace importing {

namespace {

// Lower case, ё as е, only letters, digits and the signs % and №: "Премия, %" → "премия%".
QString normalized(const QString &header) {
    QString out;
    for (QChar ch : header.toLower()) {
        if (ch == u'ё')
            ch = u'е';
        if (ch.isLetterOrNumber() || ch == u'%' || ch == u'№')
            out += ch;
    }
    return out;
}

}  // namespace

QString kindKey(Kind kind) {
    switch (kind) {
        case Kind::Workers:
            return QStringLiteral("workers");
        case Kind::Products:
            return QStringLiteral("products");
        case Kind::OperationTypes:
            return QStringLiteral("operation-types");
        case Kind::Operations:
            return QStringLiteral("operations");
    }
    return {};
}

std::optional<Kind> kindFromKey(const QString &key) {
    for (Kind k : {Kind::Workers, Kind::Products, Kind::OperationTypes, Kind::Operations})
        if (kindKey(k) == key)
            return k;
    return std::nullopt;
}

QString kindTitle(Kind kind) {
    switch (kind) {
        case Kind::Workers:
            return QStringLiteral("Рабочие");
        case Kind::Products:
            return QStringLiteral("Изделия");
        case Kind::OperationTypes:
            return QStringLiteral("Виды операций");
        case Kind::Operations:
            return QStringLiteral("Операции и нормы");
    }
    return {};
}

QVector<Field> fields(Kind kind) {
    auto s = [](std::initializer_list<const char *> l) {
        QStringList out;
        for (const char *t : l) out << QString::fromUtf8(t);
        return out;
    };
    switch (kind) {
        case Kind::Workers:
            return {
                {QStringLiteral("fio"), QStringLiteral("ФИО"),
                 s({"Фамилия имя отчество", "Работник", "Рабочий", "Сотрудник"}), true},
                {QStringLiteral("tab_no"), QStringLiteral("Табельный номер"),
                 s({"Таб. номер", "Таб. №", "Табельный №", "Табельный", "Таб номер"}), false},
                {QStringLiteral("pos"), QStringLiteral("Должность"),
                 s({"Подразделение", "Цех", "Участок"}), false},
                {QStringLiteral("d_hire"), QStringLiteral("Дата приема"),
                 s({"Принят", "Дата приёма на работу", "Дата приема на работу", "Прием"}), false},
                {QStringLiteral("d_fire"), QStringLiteral("Дата увольнения"),
                 s({"Уволен", "Увольнение"}), false},
                {QStringLiteral("week_hours"), QStringLiteral("Часов в неделю"),
                 s({"Часы в неделю", "Рабочая неделя", "Норма часов в неделю"}), false}};
        case Kind::Products:
            return {{QStringLiteral("marka"), QStringLiteral("Марка изделия"),
                     s({"Марка", "Изделие"}), true},
                    {QStringLiteral("group"), QStringLiteral("Номенклатурная группа"),
                     s({"Ном. гр.", "Ном. группа", "Группа", "Номенклатура"}), true},
                    {QStringLiteral("massa"), QStringLiteral("Коробки"),
                     s({"Расценка", "Масса", "Количество"}), true}};
        case Kind::OperationTypes:
            return {{QStringLiteral("vid"), QStringLiteral("Операции"),
                     s({"Операция", "Вид операции", "Виды операций", "Наименование"}), true}};
        case Kind::Operations:
            return {{QStringLiteral("marka"), QStringLiteral("Марка"),
                     s({"Марка изделия", "Изделие"}), true},
                    {QStringLiteral("vid"), QStringLiteral("Операция"),
                     s({"Опреция", "Вид операции"}), true},
                    {QStringLiteral("kind"), QStringLiteral("Вид"),
                     s({"Вид продукции", "Вид изделия"}), true},
                    {QStringLiteral("norma"), QStringLiteral("Норматив"), s({"Норма"}), true},
                    {QStringLiteral("price"), QStringLiteral("Цена"), s({"Расценка"}), true},
                    {QStringLiteral("prize"), QStringLiteral("Премия, %"),
                     s({"Премия", "Премия %", "Премия, процентов"}), false}};
    }
    return {};
}

Mapping matchHeader(Kind kind, const tablefile::Row &header, const QMap<QString, QString> &given) {
    Mapping m;
    QVector<bool> taken(header.cells.size());
    auto find = [&](const QString &name) {
        const QString want = normalized(name);
        for (int c = 0; c < header.cells.size(); ++c)
            if (!taken[c] && !want.isEmpty() && normalized(header.cells[c].text) == want)
                return c;
        return -1;
    };
    const QVector<Field> all = fields(kind);
    for (const Field &f : all) {
        if (!given.contains(f.key))
            continue;
        const int c = find(given.value(f.key));
        if (c >= 0) {
            m[f.key] = c;
            taken[c] = true;
        }
    }
    for (const Field &f : all) {
        if (m.contains(f.key) || given.contains(f.key))
            continue;
        int c = find(f.caption);
        for (int i = 0; c < 0 && i < f.synonyms.size(); ++i) c = find(f.synonyms[i]);
        if (c >= 0) {
            m[f.key] = c;
            taken[c] = true;
        }
    }
    return m;
}

QMap<QString, QString> rememberedMapping(Kind kind) {
    QSettings settings;
    settings.beginGroup(QStringLiteral("import/") + kindKey(kind));
    QMap<QString, QString> out;
    for (const QString &key : settings.childKeys()) out[key] = settings.value(key).toString();
    return out;
}

void rememberMapping(Kind kind, const tablefile::Row &header, const Mapping &mapping) {
    QSettings settings;
    settings.beginGroup(QStringLiteral("import/") + kindKey(kind));
    settings.remove(QString());
    for (auto it = mapping.begin(); it != mapping.end(); ++it)
        settings.setValue(it.key(), header.at(it.value()).text.trimmed());
}

std::optional<double> number(const QString &text) {
    QString t = text.trimmed();
    t.remove(QChar(u' '));
    t.remove(QChar(0x00A0));
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QDate> date(const QString &text) {
    const QString t = text.trimmed();
    for (const char *format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd.MM.yy", "d.M.yy"}) {
        QDate d = QDate::fromString(t, QString::fromLatin1(format));
        if (d.isValid()) {
            if (d.year() < 1950)
                d = d.addYears(100);
            return d;
        }
    }
    return std::nullopt;
}

QString productKindText(int kind) {
    return kind == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки");
}

std::optional<int> productKind(const QString &text) {
    const QString t = text.trimmed().toLower();
    if (t == productKindText(0).toLower())
        return 0;
    if (t == productKindText(1).toLower())
        return 1;
    return std::nullopt;
}

}  // namespace importing
