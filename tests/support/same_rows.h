#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDataModule6;

// The rows a statement returns on the test's database, each as one line "name=value|..." in
// the statement's column order, with the parameters bound by name. Used to hold a rewritten
// statement to the text it replaces: both must return the same lines.
QStringList statementRows(TDataModule6 &dm, const QString &sql,
                          const QHash<QString, QVariant> &params);

// Holds `actual` to `expected` as a statement's result: the same rows, and in the same order of
// the statement's order keys (rows equal in those keys may come in any order).
void compareRows(const QStringList &actual, const QStringList &expected,
                 const QStringList &orderKeys);
