#pragma once

#include <QDate>
#include <QString>

class TDataModule6;

// Small shop fixtures for tests: a worker, a product with an operation, a journal row.
namespace fixture {

int worker(TDataModule6 &dm, const QString &fio);
// A product in a group of its own and an operation of the given type on it; returns the
// operation id and writes the product id.
int operation(TDataModule6 &dm, const QString &mark, int type, int *productId = nullptr);
struct Row {
    int worker = 0;
    int product = 0;
    int operation = 0;
    QDate date;
    int shift = 1;
    int hours = 0;
    int qty = 1;
    int rejects = 0;
    QString ok = QStringLiteral("no");
    double price = 1.0;
    int color = 0;
};
int journalRow(TDataModule6 &dm, const Row &r);
// The day cell dN of a worker's shift row of that month; null when absent.
QVariant shiftCell(TDataModule6 &dm, int worker, int shift, const QDate &date);

}  // namespace fixture
