#include "reference/reference_list.h"

#include <QKeyEvent>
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
    m_keys = keys;
    m_model = new DataSetModel(this);
    m_model->setDataSet(ds);
    m_model->setColumns(columns);
    attachGrid(grid, m_model);
    m_searchBox = new SearchBox(search, ds, searchField);
    search->installEventFilter(this);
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
    if (m_search && m_search->isVisibleTo(this))
        m_search->setFocus();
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

bool ReferenceList::eventFilter(QObject *o, QEvent *e) {
    // Keys that would move the caret or delete forward do nothing in a strict search box.
    if (o == m_search && e->type() == QEvent::KeyPress && m_keys == SearchKeys::TypingOnly) {
        switch (static_cast<QKeyEvent *>(e)->key()) {
            case Qt::Key_Delete:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                return true;
            default:
                break;
        }
    }
    return QDialog::eventFilter(o, e);
}

QString keyText(const QVariant &id) {
    return QString::number(id.toString().trimmed().toLongLong());
}
