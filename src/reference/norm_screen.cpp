#include "reference/norm_screen.h"

#include <QAbstractSpinBox>
#include <QAbstractTableModel>
#include <QDoubleSpinBox>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/row_image.h"
#include "data/transaction.h"
#include "reference/ui_norm_screen.h"
#include "rules/reference/reference_rows.h"

namespace {

const char *const NormSelect =
    "select id, o_id, norma, price, prize from accounts_dep.norm where o_id=:o_id::integer "
    "order by norma, id";

struct NormColumn {
    const char *field;
    const char *title;
    int width;
};
const NormColumn Columns[] = {
    {"norma", "Норматив", 133},
    {"price", "Цена", 105},
    {"prize", "Премия, %", 82},
};

bool isPrice(int column) {
    return column == 1;
}

// A stored norm row as the screen read it.
RowImage normImage(const DataSet &norm, int row) {
    RowImage image(QStringLiteral("accounts_dep.norm"), QStringLiteral("id"),
                   norm.value(row, QStringLiteral("id")).toInt());
    for (const NormColumn &c : Columns)
        image.add(QLatin1String(c.field), norm.value(row, QLatin1String(c.field)));
    return image;
}

}  // namespace

// The norm rows with one blank row at the end for a new one. Edits wait in the pending row
// until the screen saves them.
class NormModel : public QAbstractTableModel {
public:
    NormModel(DataSet *ds, QObject *parent) : QAbstractTableModel(parent), m_ds(ds) {
        connect(ds, &DataSet::rowsChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }

    int storedRows() const { return m_ds->RecordCount(); }
    int rowCount(const QModelIndex &p = {}) const override {
        return p.isValid() ? 0 : storedRows() + 1;
    }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 3; }

    Qt::ItemFlags flags(const QModelIndex &i) const override {
        return QAbstractTableModel::flags(i) | Qt::ItemIsEditable;
    }

    QVariant value(int row, int column) const {
        if (row == m_pendingRow && m_pending.contains(column))
            return m_pending.value(column);
        if (row >= storedRows())
            return {};
        return m_ds->value(row, QLatin1String(Columns[column].field));
    }

    QVariant data(const QModelIndex &i, int role) const override {
        if (!i.isValid())
            return {};
        const QVariant v = value(i.row(), i.column());
        if (role == Qt::DisplayRole) {
            if (v.isNull())
                return QString();
            return isPrice(i.column()) ? NormScreen::priceText(v.toDouble())
                                       : QString::number(v.toLongLong());
        }
        if (role == Qt::EditRole) {
            if (isPrice(i.column()))
                return v.isNull() ? 0.0 : v.toDouble();
            return v.isNull() ? 0 : v.toInt();
        }
        if (role == Qt::TextAlignmentRole)
            return int(isPrice(i.column()) ? Qt::AlignRight | Qt::AlignVCenter
                                           : Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        if (o == Qt::Horizontal)
            return s >= 0 && s < 3 ? QString::fromUtf8(Columns[s].title) : QVariant();
        return s >= storedRows() ? QStringLiteral("*") : QString();
    }

    bool setData(const QModelIndex &i, const QVariant &v, int role) override {
        if (!i.isValid() || role != Qt::EditRole)
            return false;
        bool ok = false;
        QVariant typed;
        if (isPrice(i.column())) {
            const double d = QLocale().toDouble(v.toString(), &ok);
            typed = ok ? QVariant(d) : QVariant(v.toDouble(&ok));
        } else {
            typed = v.toInt(&ok);
        }
        if (!ok)
            return false;
        if (m_pendingRow != i.row()) {
            m_pending.clear();
            m_pendingRow = i.row();
        }
        if (value(i.row(), i.column()) == typed && i.row() < storedRows())
            return true;
        m_pending[i.column()] = typed;
        emit dataChanged(index(i.row(), 0), index(i.row(), 2));
        return true;
    }

    bool hasPending() const { return m_pendingRow >= 0 && !m_pending.isEmpty(); }
    int pendingRow() const { return m_pendingRow; }
    void clearPending() {
        m_pending.clear();
        m_pendingRow = -1;
    }

private:
    DataSet *m_ds;
    int m_pendingRow = -1;
    QHash<int, QVariant> m_pending;
};

namespace {

// Spin boxes wide enough for the shop's norms, prices and bonuses. Enter and Escape in a cell
// being edited keep what was typed and save, as they do everywhere else on the screen.
class NormDelegate : public QStyledItemDelegate {
public:
    NormDelegate(QObject *parent, std::function<void()> save)
        : QStyledItemDelegate(parent), m_save(std::move(save)) {}

    bool eventFilter(QObject *o, QEvent *e) override {
        auto *editor = qobject_cast<QWidget *>(o);
        if (editor && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor))
                    spin->interpretText();
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (m_save)
                    m_save();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &o,
                          const QModelIndex &i) const override {
        QWidget *w = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto *d = qobject_cast<QDoubleSpinBox *>(w)) {
            d->setDecimals(4);
            d->setRange(0, 1e9);
        } else if (auto *s = qobject_cast<QSpinBox *>(w)) {
            s->setRange(-1'000'000'000, 1'000'000'000);
        }
        return w;
    }

private:
    std::function<void()> m_save;
};

}  // namespace

NormScreen::NormScreen(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm22>()), m_dm(dm) {
    ui->setupUi(this);
    DBGrid1 = ui->DBGrid1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;

    norm = new DataSet(QStringLiteral("norm"), this);
    norm->setDatabase(dm->ADO_DB);
    norm->setSql(QString::fromUtf8(NormSelect));
    m_write = new DataSet(QStringLiteral("norm_write"), this);
    m_write->setDatabase(dm->ADO_DB);

    m_model = new NormModel(norm, this);
    DBGrid1->setModel(m_model);
    DBGrid1->setItemDelegate(new NormDelegate(DBGrid1, [this] { guarded([this] { onSave(); }); }));
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    QFont titleFont = DBGrid1->horizontalHeader()->font();
    titleFont.setBold(true);
    DBGrid1->horizontalHeader()->setFont(titleFont);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    for (int c = 0; c < 3; ++c) DBGrid1->setColumnWidth(c, Columns[c].width);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &cur, const QModelIndex &prev) {
                guarded([&] { currentChanged(cur, prev); });
            });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onSave(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onDeleteNorm(); }); });
}

NormScreen::~NormScreen() = default;

QString NormScreen::priceText(double price) {
    QString t = QLocale().toString(price, 'f', 3);
    if (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    return t;
}

void NormScreen::openFor(int operId) {
    m_model->clearPending();
    newRow = false;
    m_operId = operId;
    norm->Close();
    norm->setParam(QStringLiteral("o_id"), operId);
    norm->Open();
    DBGrid1->setCurrentIndex(m_model->index(0, 0));
}

void NormScreen::currentChanged(const QModelIndex &cur, const QModelIndex &prev) {
    if (m_moving)
        return;
    if (prev.isValid() && (prev.column() != cur.column() || prev.row() != cur.row())) {
        onColumnLeft();
        // Saving re-reads the rows; the cursor goes where the user moved it.
        if (cur.isValid() && DBGrid1->currentIndex() != m_model->index(cur.row(), cur.column())) {
            m_moving = true;
            DBGrid1->setCurrentIndex(
                m_model->index(std::min(cur.row(), m_model->rowCount() - 1), cur.column()));
            m_moving = false;
        }
    }
    if (cur.isValid())
        onColumnEntered();
}

void NormScreen::onColumnEntered() {
    newRow = DBGrid1->currentIndex().row() >= m_model->storedRows();
}

void NormScreen::onColumnLeft() {
    savePending();
}

void NormScreen::savePending() {
    if (!m_model->hasPending())
        return;
    const int row = m_model->pendingRow();
    const bool isNew = row >= m_model->storedRows();
    m_write->Close();
    RowImage stored;
    if (isNew) {
        m_write->setSql(
            QStringLiteral("insert into accounts_dep.norm(o_id, norma, price, prize) "
                           "values (:o_id::integer, :norma::integer, :price::double precision, "
                           ":prize::integer)"));
        m_write->setParam(QStringLiteral("o_id"), m_operId);
    } else {
        stored = normImage(*norm, row);
        m_write->setSql(QStringLiteral(
            "update accounts_dep.norm set norma=:norma::integer, "
            "price=:price::double precision, prize=:prize::integer where id=:id::integer"));
        m_write->setParam(QStringLiteral("id"), stored.key());
    }
    for (int c = 0; c < 3; ++c) {
        const QVariant v = m_model->value(row, c);
        m_write->setParam(QLatin1String(Columns[c].field),
                          v.isNull() ? QVariant(isPrice(c) ? QMetaType(QMetaType::Double)
                                                           : QMetaType(QMetaType::Int))
                                     : v);
    }
    m_model->clearPending();
    // A change is saved over the row as read; a new row only while its operation is there.
    rereadOnStale(norm, [&] {
        atomically(m_dm->ADO_DB, [&](Transaction &tx) {
            if (!isNew) {
                execOver(*m_write, stored);
                return;
            }
            tx.lockShared(lockscope::Operation, {m_operId});
            requireRow(*m_dm,
                       QStringLiteral("select count(*) as cnt from accounts_dep.oper where id=") +
                           QString::number(m_operId),
                       QStringLiteral("Операция удалена другим пользователем."));
            m_write->ExecSQL();
        });
    });
    norm->Reopen();
}

void NormScreen::onDeleteNorm() {
    if (norm->RecordCount() <= 1)
        return;
    const int row = DBGrid1->currentIndex().row();
    if (row < 0 || row >= m_model->storedRows())
        return;
    m_model->clearPending();
    m_write->Close();
    const RowImage stored = normImage(*norm, row);
    m_write->setSql(QStringLiteral("delete from accounts_dep.norm where id=:id::integer"));
    m_write->setParam(QStringLiteral("id"), stored.key());
    // The last norm row of the operation stays, also when two workstations delete at once.
    rereadOnStale(norm, [&] {
        atomically(m_dm->ADO_DB, [&](Transaction &tx) {
            tx.lock(QStringLiteral("accounts_dep.norm"), {m_operId});
            if (countOf(*m_dm, QStringLiteral("select count(*) as cnt from accounts_dep.norm "
                                              "where o_id=") +
                                   QString::number(m_operId)) > 1)
                execOver(*m_write, stored);
        });
    });
    norm->Reopen();
    m_moving = true;
    DBGrid1->setCurrentIndex(m_model->index(std::min(row, m_model->storedRows() - 1),
                                            std::max(0, DBGrid1->currentIndex().column())));
    m_moving = false;
}

void NormScreen::onSave() {
    savePending();
    DataSet *oper = m_dm->Oper;
    const int recNo = oper->RecNo();
    oper->Close();
    oper->Open();
    if (recNo > 0)
        oper->setRecNo(recNo);
    accept();
}

void NormScreen::reject() {
    // A row that cannot be saved keeps the screen open after the error box.
    guarded([this] { onSave(); });
}
