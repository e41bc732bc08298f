#include "maintenance/maintenance_entry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include "core/prompter.h"
#include "data/data_module.h"
#include "maintenance/ui_maintenance_entry.h"
#include "rules/maintenance/hourly_entries.h"

namespace {

const char *const TypeWorkSql =
    "select vo.id, vo.vid, n.price, (n.price*:cnt) as summ from accounts_dep.vid_oper "
    "vo,accounts_dep.norm n, accounts_dep.oper o \n"
    "where n.o_id =o.id and o.vid=vo.id and (vo.id = 7777 or vo.id = 7778)";

QString shown(const Decimal &d) {
    return d.toString().replace(QLatin1Char('.'), QLocale().decimalPoint());
}

void showError(const QString &text) {
    Prompter::current().error(QStringLiteral("Ошибка"), text);
}

}  // namespace

MaintenanceEntryDialog::MaintenanceEntryDialog(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm24>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form24"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit6 = ui->Edit6;
    DBEdit1 = ui->DBEdit1;
    DBEdit2 = ui->DBEdit2;
    cb_type_work = ui->cb_type_work;
    CBox1 = ui->CBox1;
    Button1 = ui->Button1;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Button6 = ui->Button6;
    Edit6->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit6));

    type_work = new DataSet(QStringLiteral("type_work"), this);
    type_work->setDatabase(dm->ADO_DB);
    type_work->setSql(QString::fromUtf8(TypeWorkSql));
    type_work->setParam(QStringLiteral("cnt"), 0);

    // The combo box and the price fields show the same row of type_work.
    connect(type_work, &DataSet::rowsChanged, this, [this] { fillKinds(); });
    connect(type_work, &DataSet::cursorMoved, this, [this](int recNo) {
        const QSignalBlocker block(cb_type_work);
        cb_type_work->setCurrentIndex(recNo - 1);
        showPrice();
    });
    connect(cb_type_work, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            type_work->setRecNo(index + 1);
    });
    // The sum follows the hours as they are typed.
    connect(Edit6, &QLineEdit::textChanged, this, [this] { showPrice(); });

    connect(Button3, &QPushButton::clicked, this,
            [this] { guarded([this] { onChooseWorker(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { guarded([this] { onChooseGroup(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onSave(); }); });
    connect(Button6, &QPushButton::clicked, this, &QDialog::reject);
}

MaintenanceEntryDialog::~MaintenanceEntryDialog() = default;

void MaintenanceEntryDialog::fillKinds() {
    const QSignalBlocker block(cb_type_work);
    cb_type_work->clear();
    for (int r = 0; r < type_work->RecordCount(); ++r)
        cb_type_work->addItem(type_work->value(r, QStringLiteral("vid")).toString().trimmed(),
                              type_work->value(r, QStringLiteral("id")));
    cb_type_work->setCurrentIndex(type_work->RecNo() - 1);
    showPrice();
}

void MaintenanceEntryDialog::showPrice() {
    if (!type_work->Active() || type_work->IsEmpty()) {
        DBEdit1->clear();
        DBEdit2->clear();
        return;
    }
    const Decimal price = Decimal::fromVariant(type_work->FieldByName(QStringLiteral("price")));
    const qint64 hours = Edit6->text().trimmed().toLongLong();
    DBEdit1->setText(shown(price));
    // Hours beyond a day are refused on saving; the sum shows nothing for them.
    if (hours < 0 || hours > MaxEntryHours)
        DBEdit2->clear();
    else
        DBEdit2->setText(shown(price * Decimal::fromInteger(hours)));
}

int MaintenanceEntryDialog::kind() const {
    return type_work->IsEmpty() ? 0 : type_work->FieldByName(QStringLiteral("id")).toInt();
}

void MaintenanceEntryDialog::setKind(int kind) {
    type_work->Locate(QStringLiteral("id"), kind);
}

void MaintenanceEntryDialog::setEditable(bool on) {
    m_readOnly = !on;
    for (QWidget *w :
         std::initializer_list<QWidget *>{Edit6, cb_type_work, Button1, Button3, Button4})
        w->setEnabled(on);
    setWindowTitle(on ? QStringLiteral("Хоз. работы/среднесдельная (24)")
                      : QStringLiteral("Просмотр: хоз. работы/среднесдельная (24) — месяц %1 "
                                       "закрыт")
                            .arg(m_ctx.date.toString(QStringLiteral("MM.yyyy"))));
}

void MaintenanceEntryDialog::prepareView(const HourlyListContext &ctx) {
    prepareChange(ctx);
    Tag = -1;
    m_changed = RowImage();
    setEditable(false);
}

void MaintenanceEntryDialog::prepareAdd(const HourlyListContext &ctx) {
    m_ctx = ctx;
    setEditable(true);
    Tag = 0;
    type_work->Close();
    type_work->Open();
    Edit1->clear();
    Edit2->clear();
    Edit6->setText(QStringLiteral("0"));
    CBox1->setChecked(false);
    CBox1->setEnabled(true);
    sel_id_nom = 0;
    sel_id_p = 0;
    setKind(KindMaintenance);
    m_entryId = 0;
    m_changed = RowImage();
}

void MaintenanceEntryDialog::prepareChange(const HourlyListContext &ctx) {
    m_ctx = ctx;
    setEditable(true);
    const DataSet *row = ctx.list;
    Tag = 1;
    type_work->Close();
    type_work->Open();
    Edit1->setText(row->FieldByName(QStringLiteral("fio")).toString());
    Edit2->setText(row->FieldByName(QStringLiteral("s_caption")).toString());
    Edit6->setText(row->FieldByName(QStringLiteral("cnt")).toString());
    sel_id_nom = row->FieldByName(QStringLiteral("id_nom")).toString().toLongLong();
    sel_id_p = row->FieldByName(QStringLiteral("id_p")).toString().toLongLong();
    const int k = row->FieldByName(QStringLiteral("id_o")).toString().toInt();
    setKind(k);
    const int night = row->FieldByName(QStringLiteral("i_night")).toInt();
    CBox1->setChecked(night != 0);
    CBox1->setEnabled(false);  // the night flag of an entry stays as it was entered
    m_entryId = row->FieldByName(QStringLiteral("id")).toInt();
    // A change is saved over the entry as it was read here.
    m_changed = entryImage(*row);
}

void MaintenanceEntryDialog::onChooseWorker() {
    if (!choosers.worker)
        return;
    if (const auto w = choosers.worker()) {
        Edit1->setText(w->name.trimmed());
        sel_id_p = w->id;
    }
}

void MaintenanceEntryDialog::onChooseGroup() {
    if (!choosers.group)
        return;
    if (const auto g = choosers.group()) {
        sel_id_nom = g->id;
        Edit2->setText(g->name);
    }
}

bool MaintenanceEntryDialog::onSave() {
    if (m_readOnly)
        return false;
    if (sel_id_nom == 0 || sel_id_p == 0 || kind() == 0) {
        showError(QStringLiteral("Все поля должны быть заполнены!"));
        return false;
    }
    bool ok = false;
    const qint64 hours = Edit6->text().trimmed().toLongLong(&ok);
    if (!ok || hours < 1) {
        showError(QStringLiteral("Нужно завести количество!"));
        return false;
    }
    if (hours > MaxEntryHours) {
        showError(QStringLiteral("Время не может превышать %1 ч!").arg(MaxEntryHours));
        return false;
    }
    HourlyEntry e;
    e.group = sel_id_nom;
    e.kind = kind();
    e.worker = int(sel_id_p);
    e.date = m_ctx.date;
    e.shift = m_ctx.shift;
    e.hours = hours;
    e.holiday = m_ctx.dayOff;
    e.night = CBox1->isChecked();
    e.price = hourPrice(Decimal::fromVariant(type_work->FieldByName(QStringLiteral("price"))),
                        e.holiday, e.night);
    rereadOnStale(m_ctx.list,
                  [&] { writeHourlyEntry(*m_dm, e, Tag == 1 ? m_changed : RowImage()); });
    if (m_ctx.list)
        m_ctx.list->Reopen();
    accept();
    return true;
}
