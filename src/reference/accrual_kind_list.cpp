/*
 * Shows the accrual kinds read by accruals::kinds in a three-column grid. The first column, what
 * each kind pays, is fixed; the code and caption are editable only when the list is loaded with
 * canEdit. m_read keeps the kinds as read, row for row with the grid. save compares each row's
 * code and caption with it, hands only the changed rows to accruals::saveKinds, then reloads. open
 * loads under a wait cursor and then runs the dialog modally.
 */
#include "reference/accrual_kind_list.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/prompter.h"
#include "ui/modal_runner.h"
#include "ui/wait_cursor.h"

namespace {
// Grid column indexes, in the order of the header labels.
enum Column { PaidFor, Code, Caption };
}

AccrualKindList::AccrualKindList(TDataModule6 *dm, QWidget *parent) : QDialog(parent), m_dm(dm) {
    setObjectName(QStringLiteral("AccrualKinds"));
    setWindowTitle(QStringLiteral("Виды начислений"));
    resize(820, 400);
    // Starts with no rows; load sets the row count.
    KindGrid = new QTableWidget(0, 3, this);
    KindGrid->setObjectName(QStringLiteral("KindGrid"));
    KindGrid->setHorizontalHeaderLabels({QStringLiteral("Что оплачивается"), QStringLiteral("Код"),
                                         QStringLiteral("Наименование")});
    KindGrid->verticalHeader()->hide();
    // Tab moves focus out of the grid to the buttons rather than from cell to cell.
    KindGrid->setTabKeyNavigation(false);
    KindGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    KindGrid->horizontalHeader()->setSectionResizeMode(PaidFor, QHeaderView::ResizeToContents);
    KindGrid->horizontalHeader()->setSectionResizeMode(Code, QHeaderView::ResizeToContents);
    KindGrid->horizontalHeader()->setSectionResizeMode(Caption, QHeaderView::Stretch);

    SaveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    SaveButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveButton->setToolTip(QStringLiteral("Сохранить коды и наименования (Ctrl+S)"));
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setToolTip(QStringLiteral("Закрыть (Esc)"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    buttons->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(KindGrid);
    layout->addLayout(buttons);

    // Save runs through guarded. Close, like Escape, ends the dialog as rejected.
    connect(SaveButton, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString AccrualKindList::paidFor(const QString &kind) {
    static const QHash<QString, QString> texts{
        {QStringLiteral("piece"), QStringLiteral("Сдельная работа (смены 1 и 2)")},
        {QStringLiteral("piece_day_off"),
         QStringLiteral("Сдельная работа в выходные и праздничные дни")},
        {QStringLiteral("piece_night"), QStringLiteral("Сдельная работа в смену 3")},
        {QStringLiteral("overtime"), QStringLiteral("Переработка (смена 4)")},
        {QStringLiteral("maintenance"), QStringLiteral("Хоз. работы")},
        {QStringLiteral("average"), QStringLiteral("Часы по средней сдельной")},
        {QStringLiteral("helper"), QStringLiteral("Подсобные рабочие позиций")},
        {QStringLiteral("operator"),
         QStringLiteral("Оператор покраски и подсобный рабочий бригады")},
        {QStringLiteral("holiday"), QStringLiteral("Почасовые работы в праздничные дни")},
    };
    // A kind missing from the table is shown as its own key: an unknown kind "x" appears as "x".
    return texts.value(kind, kind);
}

void AccrualKindList::load(bool canEdit) {
    // Every load replaces all items from a fresh read, so any unsaved edits in the grid are
    // dropped.
    m_read = accruals::kinds(*m_dm);
    KindGrid->setRowCount(int(m_read.size()));
    for (int r = 0; r < m_read.size(); ++r) {
        const accruals::Kind &k = m_read[r];
        auto *paid = new QTableWidgetItem(paidFor(k.kind));
        // The paid-for column is never editable.
        paid->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        KindGrid->setItem(r, PaidFor, paid);
        for (const auto &[column, value] : {std::pair{Code, k.code}, {Caption, k.caption}}) {
            auto *item = new QTableWidgetItem(value);
            // With canEdit the default flags gain ItemIsEditable; without it the cells can only be
            // selected.
            item->setFlags(canEdit ? item->flags() | Qt::ItemIsEditable
                                   : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            KindGrid->setItem(r, column, item);
        }
    }
    // Without canEdit the button is both disabled and hidden. save reuses its enabled state to
    // reload with the same rights.
    SaveButton->setEnabled(canEdit);
    SaveButton->setVisible(canEdit);
    // On an empty list no current cell is set.
    if (!m_read.isEmpty())
        KindGrid->setCurrentCell(0, Code);
}

void AccrualKindList::open(bool canEdit) {
    {
        // The wait cursor ends with this inner block, before the modal run starts.
        WaitCursor wait;
        load(canEdit);
    }
    runModal(this);
}

void AccrualKindList::save() {
    QVector<accruals::KindChange> changes;
    for (int r = 0; r < m_read.size(); ++r) {
        // Rows are matched to m_read by index, which load filled in the same order.
        const QString code = KindGrid->item(r, Code)->text();
        const QString caption = KindGrid->item(r, Caption)->text();
        if (code != m_read[r].code || caption != m_read[r].caption)
            changes.append({m_read[r], code, caption});
    }
    // If nothing changed, nothing is written and nothing is reloaded.
    if (changes.isEmpty())
        return;
    // Each change carries the kind as read, with its new code and caption.
    accruals::saveKinds(*m_dm, changes);
    load(SaveButton->isEnabled());
}
