// Fitting a grid's columns to its values: a model that tells which cells show the same text has
// each text and font measured once, and its columns come out exactly as wide as when every cell
// is measured.
#include <QApplication>
#include <QFont>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "ui/column_fit.h"
#include "ui/shown_keys.h"

namespace {

// Cells given as text, key and bold flag; the key says which cells show the same text.
struct Cell {
    QString text;
    quint64 key;
    bool bold = false;
};

class KeyedModel : public QAbstractTableModel, public ShownKeys {
public:
    explicit KeyedModel(QVector<QVector<Cell>> cells) : m_cells(std::move(cells)) {}
    int rowCount(const QModelIndex & = {}) const override { return int(m_cells.size()); }
    int columnCount(const QModelIndex & = {}) const override {
        return m_cells.isEmpty() ? 0 : int(m_cells[0].size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        const Cell &c = m_cells[index.row()][index.column()];
        if (role == Qt::DisplayRole)
            return c.text;
        if (role == Qt::FontRole && c.bold) {
            QFont f = QApplication::font();
            f.setBold(true);
            return f;
        }
        return {};
    }
    quint64 shownKey(int row, int column) const override { return m_cells[row][column].key; }

private:
    QVector<QVector<Cell>> m_cells;
};

}  // namespace

class TstColumnFit : public QObject {
    Q_OBJECT

private slots:
    // Repeated texts, a repeat first met plain and later bold (wider), cells without a key, an
    // empty text and a hidden row holding the widest text: each column as wide as measured
    // cell by cell.
    void keyedFitMeasuresAsEveryCell() {
        const quint64 no = ShownKeys::NoKey;
        const QVector<QVector<Cell>> cells{
            {{"Иванов И.И.", 1}, {"8", 10}, {"12,50", no}, {"", 30}},
            {{"Иванов И.И.", 1}, {"8", 10, true}, {"12,50", no}, {"", 30}},
            {{"Петров П.П.", 2}, {"8", 10}, {"1 234,56", no}, {"WWWWWWWWWWWW", 31}},
            {{"Иванов И.И.", 1, true}, {"11", 11}, {"0", no}, {"", 30}},
            {{"Ли", 3}, {"11", 11}, {"12,50", no}, {"дн.", 32}},
        };
        KeyedModel keyed(cells);
        QStandardItemModel plain(int(cells.size()), int(cells[0].size()));
        for (int r = 0; r < cells.size(); ++r)
            for (int c = 0; c < cells[r].size(); ++c) {
                auto *item = new QStandardItem(cells[r][c].text);
                if (cells[r][c].bold) {
                    QFont f = QApplication::font();
                    f.setBold(true);
                    item->setFont(f);
                }
                plain.setItem(r, c, item);
            }
        for (const bool hideWidest : {false, true}) {
            QTableView a, b;
            a.setModel(&keyed);
            b.setModel(&plain);
            a.setRowHidden(2, hideWidest);
            b.setRowHidden(2, hideWidest);
            for (int c = 0; c < keyed.columnCount(); ++c)
                QCOMPARE(neededColumnWidth(&a, c), neededColumnWidth(&b, c));
        }
        // The bold repeat is what makes the names' column wider than its plain texts.
        QTableView view;
        view.setModel(&keyed);
        QFont bold = QApplication::font();
        bold.setBold(true);
        QVERIFY(neededColumnWidth(&view, 0) >=
                QFontMetrics(bold).horizontalAdvance(QStringLiteral("Иванов И.И.")));
    }
};

QTEST_MAIN(TstColumnFit)
#include "tst_column_fit.moc"
