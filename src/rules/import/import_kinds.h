#pragma once

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "rules/import/table_file.h"

// What the shop's lists can bring in: the four kinds of reference rows, their columns, and how
// a header row is matched to them.
namespace importing {

enum class Kind { Workers, Products, OperationTypes, Operations };

// "workers", "products", "operation-types", "operations"; the command's words.
QString kindKey(Kind kind);
std::optional<Kind> kindFromKey(const QString &key);
// "Рабочие", "Изделия", "Виды операций", "Операции и нормы".
QString kindTitle(Kind kind);

// A column of a kind: its key, the program's own caption, the other headers taken for it.
struct Field {
    QString key;
    QString caption;
    QStringList synonyms;
    bool required = false;
};
QVector<Field> fields(Kind kind);

// Field key → 0-based column of the sheet. A field without a column is not imported.
using Mapping = QMap<QString, int>;
// The header row matched by name (case, blanks and punctuation aside); `given` names the
// header chosen for a field explicitly and wins over the names.
Mapping matchHeader(Kind kind, const tablefile::Row &header,
                    const QMap<QString, QString> &given = {});
// The header texts chosen for each field, remembered per kind between imports.
QMap<QString, QString> rememberedMapping(Kind kind);
void rememberMapping(Kind kind, const tablefile::Row &header, const Mapping &mapping);

// Cell values as the import reads them; nothing when the text is not of the kind.
std::optional<double> number(const QString &text);
std::optional<QDate> date(const QString &text);

// "Готовая продукция" 0, "Заготовки" 1.
QString productKindText(int kind);
std::optional<int> productKind(const QString &text);

}  // namespace importing
