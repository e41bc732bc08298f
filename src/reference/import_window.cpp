#include "reference/import_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/prompter.h"
#include "data/data_module.h"
#include "ui/modal_runner.h"

using namespace importing;

namespace {
const Kind Kinds[] = {Kind::Workers, Kind::Products, Kind::OperationTypes, Kind::Operations};
const QString Caption = QStringLiteral("Импорт из таблицы");
}  // namespace

ImportWindow::ImportWindow(TDataModule6 *dm, QWidget *parent) : QDialog(parent), m_dm(dm) {
    setObjectName(QStringLiteral("ImportWindow"));
    setWindowTitle(Caption);
    resize(1000, 680);

    kindBox = new QComboBox(this);
    kindBox->setObjectName(QStringLiteral("kindBox"));
    for (Kind k : Kinds) kindBox->addItem(kindTitle(k));
    fileEdit = new QLineEdit(this);
    fileEdit->setObjectName(QStringLiteral("fileEdit"));
    fileEdit->setReadOnly(true);
    browseButton = new QPushButton(QStringLiteral("Выбрать…"), this);
    fileInfo = new QLabel(this);
    fileInfo->setObjectName(QStringLiteral("fileInfo"));

    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("Что импортировать"), kindBox);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(fileEdit, 1);
    fileRow->addWidget(browseButton);
    top->addRow(QStringLiteral("Файл (xlsx, ods, csv)"), fileRow);
    top->addRow(QString(), fileInfo);

    mappingGrid = new QTableWidget(0, 2, this);
    mappingGrid->setObjectName(QStringLiteral("mappingGrid"));
    mappingGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Поле"), QStringLiteral("Столбец файла")});
    mappingGrid->horizontalHeader()->setStretchLastSection(true);
    mappingGrid->verticalHeader()->hide();
    mappingGrid->setColumnWidth(0, 200);
    auto *mappingBox = new QGroupBox(QStringLiteral("Столбцы"), this);
    (new QVBoxLayout(mappingBox))->addWidget(mappingGrid);

    resultGrid = new QTableWidget(0, 4, this);
    resultGrid->setObjectName(QStringLiteral("resultGrid"));
    resultGrid->setHorizontalHeaderLabels({QStringLiteral("Строка"), QStringLiteral("Итог"),
                                           QStringLiteral("Запись"),
                                           QStringLiteral("Изменения или причина отказа")});
    resultGrid->horizontalHeader()->setStretchLastSection(true);
    resultGrid->verticalHeader()->hide();
    resultGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultGrid->setColumnWidth(0, 60);
    resultGrid->setColumnWidth(1, 110);
    resultGrid->setColumnWidth(2, 240);
    countsLabel = new QLabel(this);
    countsLabel->setObjectName(QStringLiteral("countsLabel"));
    auto *resultBox = new QGroupBox(QStringLiteral("Проверка (ничего не записывается)"), this);
    auto *resultLayout = new QVBoxLayout(resultBox);
    resultLayout->addWidget(resultGrid);
    resultLayout->addWidget(countsLabel);

    auto *middle = new QHBoxLayout;
    middle->addWidget(mappingBox, 2);
    middle->addWidget(resultBox, 5);

    leaveOutBox = new QCheckBox(
        QStringLiteral("Импортировать без отклоненных строк (их список — в файле рядом)"), this);
    leaveOutBox->setObjectName(QStringLiteral("leaveOutBox"));
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setValue(0);
    checkButton = new QPushButton(QStringLiteral("Проверить"), this);
    checkButton->setObjectName(QStringLiteral("checkButton"));
    importButton = new QPushButton(QStringLiteral("Импортировать"), this);
    importButton->setObjectName(QStringLiteral("importButton"));
    cancelButton = new QPushButton(QStringLiteral("Прервать"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    closeButton = new QPushButton(QStringLiteral("Выход"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(checkButton);
    bottom->addWidget(leaveOutBox);
    bottom->addWidget(progress, 1);
    bottom->addWidget(importButton);
    bottom->addWidget(cancelButton);
    bottom->addWidget(closeButton);

    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(middle, 1);
    all->addLayout(bottom);

    connect(kindBox, &QComboBox::currentIndexChanged, this, [this] { fillMapping(); });
    connect(browseButton, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Файл для импорта"), QString(),
                           QStringLiteral("Таблицы (*.xlsx *.ods *.csv);;Все файлы (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (runModal(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chooseFile(dialog.selectedFiles().first());
    });
    connect(checkButton, &QPushButton::clicked, this, [this] { check(); });
    connect(importButton, &QPushButton::clicked, this, [this] { runImport(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { m_cancel = true; });
    connect(closeButton, &QPushButton::clicked, this, [this] {
        if (!m_running)
            reject();
    });
    connect(leaveOutBox, &QCheckBox::toggled, this, [this] { showPlan(m_plan); });
    fillMapping();
}

void ImportWindow::open() {
    runModal(this);
}

Kind ImportWindow::kind() const {
    return Kinds[qBound(0, kindBox->currentIndex(), 3)];
}

void ImportWindow::chooseFile(const QString &path) {
    fileEdit->setText(path);
    readFile();
}

void ImportWindow::readFile() {
    m_sheet = tablefile::read(fileEdit->text());
    QString info;
    if (!m_sheet.error.isEmpty()) {
        info = m_sheet.error;
    } else {
        info = QStringLiteral("Формат %1, лист «%2», строк %3")
                   .arg(m_sheet.format, m_sheet.name)
                   .arg(qMax<qsizetype>(0, m_sheet.rows.size() - 1));
        if (m_sheet.format == QLatin1String("csv"))
            info += QStringLiteral(", кодировка %1, разделитель «%2»")
                        .arg(m_sheet.encoding, QString(m_sheet.separator));
    }
    fileInfo->setText(info);
    fillMapping();
}

void ImportWindow::fillMapping() {
    m_checked = false;
    m_plan = Plan();
    showPlan(m_plan);
    const QVector<Field> all = fields(kind());
    const tablefile::Row header = m_sheet.rows.isEmpty() ? tablefile::Row() : m_sheet.rows.first();
    const Mapping found = matchHeader(kind(), header, rememberedMapping(kind()));
    mappingGrid->setRowCount(0);
    mappingGrid->setRowCount(all.size());
    for (int i = 0; i < all.size(); ++i) {
        auto *name = new QTableWidgetItem(all[i].caption +
                                          (all[i].required ? QStringLiteral(" *") : QString()));
        name->setFlags(Qt::ItemIsEnabled);
        mappingGrid->setItem(i, 0, name);
        auto *box = new QComboBox;
        box->addItem(QStringLiteral("— нет —"), -1);
        for (int c = 0; c < header.cells.size(); ++c)
            if (!header.cells[c].text.trimmed().isEmpty())
                box->addItem(tablefile::columnLetters(c) + QStringLiteral(": ") +
                                 header.cells[c].text.trimmed(),
                             c);
        box->setCurrentIndex(qMax(0, box->findData(found.value(all[i].key, -1))));
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            m_checked = false;
            m_plan = Plan();
            showPlan(m_plan);
        });
        mappingGrid->setCellWidget(i, 1, box);
    }
}

Mapping ImportWindow::mapping() const {
    Mapping m;
    const QVector<Field> all = fields(kind());
    for (int i = 0; i < all.size() && i < mappingGrid->rowCount(); ++i) {
        auto *box = qobject_cast<QComboBox *>(mappingGrid->cellWidget(i, 1));
        if (box && box->currentData().toInt() >= 0)
            m[all[i].key] = box->currentData().toInt();
    }
    return m;
}

void ImportWindow::check() {
    if (fileEdit->text().isEmpty()) {
        Prompter::current().error(Caption, QStringLiteral("Выберите файл."));
        return;
    }
    const Mapping chosen = mapping();
    m_sheet = tablefile::read(fileEdit->text());
    try {
        m_plan = dryRun(m_dm->ADO_DB, kind(), m_sheet, chosen);
    } catch (const Refusal &e) {
        Prompter::current().error(Caption, e.text());
        return;
    } catch (const DbError &e) {
        Prompter::current().error(Caption, e.message());
        return;
    }
    m_checked = m_plan.error.isEmpty();
    if (!m_plan.error.isEmpty())
        Prompter::current().error(Caption, m_plan.error);
    showPlan(m_plan);
}

void ImportWindow::showPlan(const Plan &plan) {
    resultGrid->setRowCount(0);
    resultGrid->setRowCount(plan.rows.size());
    for (int i = 0; i < plan.rows.size(); ++i) {
        const PlannedRow &r = plan.rows[i];
        QStringList what;
        for (const ValueChange &c : r.changes)
            what << QStringLiteral("%1: «%2» → «%3»").arg(c.field, c.before, c.after);
        for (const RowRefusal &f : r.refusals)
            what << (f.column.isEmpty()
                         ? QString()
                         : QStringLiteral("столбец ") + f.column + QStringLiteral(" «") + f.value +
                               QStringLiteral("»: ")) +
                        f.rule;
        const QStringList cells{QString::number(r.row), outcomeText(r.outcome), r.key,
                                what.join(QStringLiteral("; "))};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (r.outcome == Outcome::Refused)
                item->setForeground(QColor(0xB0, 0x00, 0x00));
            resultGrid->setItem(i, c, item);
        }
    }
    const Counts &n = plan.counts;
    countsLabel->setText(
        plan.rows.isEmpty()
            ? QString()
            : QStringLiteral("%1: новых %2, изменится %3, без изменений %4, отказов %5")
                  .arg(kindTitle(plan.kind))
                  .arg(n.added)
                  .arg(n.changed)
                  .arg(n.unchanged)
                  .arg(n.refused));
    importButton->setEnabled(m_checked && !m_running && n.added + n.changed > 0 &&
                             (n.refused == 0 || leaveOutBox->isChecked()));
    cancelButton->setEnabled(m_running);
    checkButton->setEnabled(!m_running);
}

void ImportWindow::runImport() {
    if (!m_checked)
        return;
    m_running = true;
    m_cancel = false;
    showPlan(m_plan);
    ImportOptions options;
    options.leaveOutRefused = leaveOutBox->isChecked();
    options.progress = [this](int done, int total) {
        progress->setMaximum(qMax(1, total));
        progress->setValue(done);
        QApplication::processEvents();
        return !m_cancel;
    };
    QString message;
    bool failed = false;
    try {
        const Plan done = importing::runImport(m_dm->ADO_DB, kind(), m_sheet, mapping(), options);
        rememberMapping(kind(), m_sheet.rows.first(), mapping());
        message = QStringLiteral("Импортировано: новых %1, изменено %2.")
                      .arg(done.counts.added)
                      .arg(done.counts.changed);
        if (done.counts.refused > 0) {
            const QString list = writeRefusals(done, fileEdit->text());
            message += QStringLiteral("\nОтклоненные строки (%1) записаны в файл %2")
                           .arg(done.counts.refused)
                           .arg(list.isEmpty() ? QStringLiteral("— не удалось записать") : list);
        }
    } catch (const NoRights &) {
        failed = true;
        message = QStringLiteral("Справочники импортирует только роль «Служба».");
    } catch (const Refusal &e) {
        failed = true;
        message = e.text();
    } catch (const DbError &e) {
        failed = true;
        message = e.message();
    }
    m_running = false;
    progress->setValue(0);
    if (failed) {
        showPlan(m_plan);
        Prompter::current().error(Caption, message);
        return;
    }
    // The lists as they are now: a second import of the file changes nothing.
    check();
    Prompter::current().info(Caption, message);
}
