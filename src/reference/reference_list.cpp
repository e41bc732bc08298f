#include "reference/reference_list.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "data/dataset.h"
#include "ui/modal_runner.h"
#include "ui/search_box.h"

ReferenceList::ReferenceList(QWidget *parent) : QDialog(parent) {}

void ReferenceList::setupList(QTableView *grid, DataSet *ds, const QVector<ColumnSpec> &columns,
                              QLineEdit *search, const QString &searchField, SearchKeys keys) {
    m_grid = grid;
    m_ds = ds;
    m_search = search;
    m_model = new DataSetModel(this);
    m_model->setDataSet(ds);
    m_model->setColumns(columns);
    attachGrid(grid, m_model);
    m_searchBox = new SearchBox(search, ds, searchField);
    m_searchBox->setTypingOnly(keys == SearchKeys::TypingOnly);
}

void ReferenceList::clearSearch() {
    if (m_search)
        m_search->clear();
    if (m_ds)
        m_ds->clearFilter();
}

void ReferenceList::focusSearch() {
    if (m_search && m_search->isVisibleTo(this))
        m_search->setFocus();
}

int ReferenceList::runEditor(QDialog *dialog) {
    const int result = runModal(dialog);
    focusSearch();
    return result;
}

void ReferenceList::applySearch() {
    if (m_searchBox)
        m_searchBox->apply();
}

void ReferenceList::showListButtons(QPushButton *add, QPushButton *change, QPushButton *del) {
    change->setDefault(false);
    add->setDefault(true);
    change->setText(QStringLiteral("Изменить"));
    add->setVisible(true);
    del->setVisible(true);
}

void ReferenceList::showChoiceButtons(QPushButton *add, QPushButton *change, QPushButton *del) {
    change->setText(QStringLiteral("Выбрать"));
    add->setVisible(false);
    del->setVisible(false);
    add->setDefault(false);
    change->setDefault(true);
}

void ReferenceList::FormActivate() {
    focusSearch();
}

std::optional<ChosenRow> ReferenceList::runList() {
    m_chosen.reset();
    FormActivate();
    runModal(this);
    return m_chosen;
}

void ReferenceList::handOver(const ChosenRow &row) {
    m_chosen = row;
    done(QDialog::Accepted);
}

void ReferenceList::reopenAt(int recNo) {
    m_ds->Close();
    m_ds->Open();
    if (m_ds->RecordCount() > 0 && recNo > 0)
        m_ds->setRecNo(recNo);
}

QString keyText(const QVariant &id) {
    return QString::number(keyValue(id));
}

qint64 keyValue(const QVariant &id) {
    return id.toString().trimmed().toLongLong();
}

void focusBack(QWidget *searchBox) {
    if (searchBox && searchBox->isVisible())
        searchBox->setFocus(Qt::OtherFocusReason);
}
