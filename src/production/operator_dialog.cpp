#include "production/operator_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "production/operation_choice.h"
#include "production/ui_operator_dialog.h"
#include "ui/dataset_model.h"
#include "ui/modal_runner.h"

namespace {

const char *const ListSql =
    "SELECT p.s_caption w_fio, pt.id_p, pt.id, vo.vid, pt.color, pt.f_time, "
    "(pt.f_count*pt.f_time)::t_money f_count FROM accounts_dep.painting_temp pt,"
    "cmn_contractor.person p, accounts_dep.vid_oper vo where p.id=pt.id_w and vo.id=pt.v_id and "
    "pt.id_p =:p_id and pt.id = any(:own::integer[])";
const char *const SumSql =
    "SELECT pt.id_p, sum(pt.f_count*pt.f_time)::t_money f_count,sum(pt.f_time)::t_money f_time "
    "FROM accounts_dep.painting_temp pt where pt.id_p =:p_id and pt.id = any(:own::integer[]) "
    "group by pt.id_p;";

// A number as the labels show it: its shortest text, the locale's decimal separator.
QString shown(const Decimal &d) {
    return d.toString().replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString shownMoney(const QVariant &v) {
    if (v.isNull())
        return {};
    return Decimal::fromVariant(v).toString(2).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

}  // namespace

OperatorDialog::OperatorDialog(TDataModule6 *dm, OperationChoice *chooser, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm33>()), m_dm(dm), m_chooser(chooser) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form33"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    DBEdit1 = ui->DBEdit1;
    DBEdit2 = ui->DBEdit2;
    Label5 = ui->Label5;
    Label7 = ui->Label7;
    DBGrid1 = ui->DBGrid1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button5 = ui->Button5;
    Button7 = ui->Button7;
    Edit2->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit2));

    painting_temp = new DataSet(QStringLiteral("painting_temp"), this);
    painting_temp->setDatabase(dm->ADO_DB);
    painting_temp->setSql(QString::fromUtf8(ListSql));
    painting_temp->setParam(QStringLiteral("p_id"), 0);
    painting_temp->setParam(QStringLiteral("own"), QStringLiteral("{}"));
    painting_temp_sum = new DataSet(QStringLiteral("painting_temp_sum"), this);
    painting_temp_sum->setDatabase(dm->ADO_DB);
    painting_temp_sum->setSql(QString::fromUtf8(SumSql));
    painting_temp_sum->setParam(QStringLiteral("p_id"), 0);

    m_model = new DataSetModel(this);
    m_model->setDataSet(painting_temp);
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    m_model->setColumns(
        {{QStringLiteral("w_fio"), QStringLiteral("ФИО"), 332},
         {QStringLiteral("vid"), QStringLiteral("Должность"), 187},
         {QStringLiteral("color"), QStringLiteral("Цвет"), -1},
         {QStringLiteral("f_time"), QStringLiteral("Время (ч.)"), 67, right, true, 0},
         {QStringLiteral("f_count"), QStringLiteral("Сумма (р.)"), 76, right, true, 2}});
    attachGrid(DBGrid1, m_model);

    connect(Button3, &QPushButton::clicked, this,
            [this] { guarded([this] { onChooseOperator(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { guarded([this] { onAdd(); }); });
    connect(Button7, &QPushButton::clicked, this, [this] { guarded([this] { onDelete(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onSave(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The total follows the hours worked as they are typed.
    connect(Edit2, &QLineEdit::textChanged, this, [this] { recalc(); });
}

OperatorDialog::~OperatorDialog() = default;

void OperatorDialog::prepare(OperatorMode mode, const OperatorContext &ctx) {
    m_ctx = ctx;
    Mode = mode;
    setWindowTitle(mode == OperatorMode::Painting ? QStringLiteral("Оператор покраски")
                                                  : QStringLiteral("Подсобный рабочий"));
    Edit1->clear();
    painting_temp->Close();
    painting_temp_sum->Close();
    painting_temp->setParam(QStringLiteral("p_id"), 0);
    painting_temp_sum->setParam(QStringLiteral("p_id"), 0);
    OperatorId = 0;
    recalc();
}

void OperatorDialog::open(OperatorMode mode, const OperatorContext &ctx) {
    prepare(mode, ctx);
    runModal(this);
}

void OperatorDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    onActivate();
}

void OperatorDialog::onActivate() {
    Button5->setEnabled(OperatorId != 0);
    Button7->setEnabled(OperatorId != 0);
}

// Reads the working list and its totals again, and the pay that follows from them.
void OperatorDialog::readList() {
    for (DataSet *q : {painting_temp, painting_temp_sum}) {
        q->Close();
        q->setParam(QStringLiteral("p_id"), OperatorId);
        // Only the rows this workstation added: another one may work on the same operator.
        q->setParam(QStringLiteral("own"), m_list.ownRows());
        q->Open();
    }
    recalc();
}

void OperatorDialog::recalc() {
    const bool open = painting_temp_sum->Active() && !painting_temp_sum->IsEmpty();
    const QVariant money =
        open ? painting_temp_sum->FieldByName(QStringLiteral("f_count")) : QVariant();
    const QVariant hours =
        open ? painting_temp_sum->FieldByName(QStringLiteral("f_time")) : QVariant();
    DBEdit1->setText(shownMoney(money));
    DBEdit2->setText(shownMoney(hours));
    m_pay.reset();
    if (open) {
        bool ok = false;
        const qint64 worked = Edit2->text().trimmed().toLongLong(&ok);
        // Hours beyond a day are refused on saving; no pay is worked out for them.
        if (worked <= MaxOperatorHours)
            m_pay = operatorPay(Decimal::fromVariant(money), Decimal::fromVariant(hours),
                                ok ? worked : 0, Mode);
    }
    Label5->setText(m_pay ? shown(m_pay->hourPrice) : QStringLiteral("0"));
    Label7->setText(m_pay ? shown(m_pay->total) : QStringLiteral("0"));
}

void OperatorDialog::onChooseOperator() {
    if (!chooseOperator)
        return;
    const auto chosen = chooseOperator();
    if (!chosen)
        return;  // the list was left without a choice: everything stays as it was
    // A working list lives while its operator is chosen here: the one of an operator chosen
    // before goes, and the new operator's list starts empty.
    m_list.begin(*m_dm, chosen->id);
    OperatorId = chosen->id;
    Edit1->setText(chosen->fio.trimmed());
    readList();
    onActivate();
}

void OperatorDialog::onAdd() {
    if (OperatorId == 0 || !m_chooser)
        return;
    const auto group = m_chooser->choose(m_ctx.shift, m_ctx.date, Mode == OperatorMode::Painting);
    if (!group)
        return;
    const auto rate = groupRate(group->money, group->hours);
    if (!rate)
        return;  // groups without hours are never offered
    m_list.add(*m_dm, group->worker, group->type, *rate, group->hours, group->color);
    readList();
    painting_temp->Last();
}

void OperatorDialog::onDelete() {
    if (!painting_temp->Active() || painting_temp->IsEmpty())
        return;
    if (!Prompter::current().askYesNo(QStringLiteral("Удаление"),
                                      QStringLiteral("Удалить позицию из списка?")))
        return;
    m_list.remove(*m_dm, painting_temp->FieldByName(QStringLiteral("id")).toLongLong());
    const int recNo = painting_temp->RecNo();
    readList();
    painting_temp->setRecNo(recNo);
}

void OperatorDialog::onSave() {
    // Hours beyond a day leave no pay worked out: they are refused here like empty hours,
    // never taken for an empty list that closes the dialog without a record.
    if (painting_temp->Active() && !painting_temp->IsEmpty()) {
        bool ok = false;
        const qint64 worked = Edit2->text().trimmed().toLongLong(&ok);
        if (!ok) {
            Prompter::current().error(QStringLiteral("Ошибка"),
                                      QStringLiteral("Все поля должны быть заполнены!"));
            return;
        }
        if (worked > MaxOperatorHours) {
            Prompter::current().error(
                QStringLiteral("Ошибка"),
                QStringLiteral("Время не может превышать %1 ч!").arg(MaxOperatorHours));
            return;
        }
        if (!m_pay)
            return;
        OperatorRecord r;
        r.operatorId = painting_temp->FieldByName(QStringLiteral("id_p")).toInt();
        r.mode = Mode;
        r.total = m_pay->total;
        r.hours = worked;
        r.date = m_ctx.date;
        r.shift = m_ctx.shift;
        writeOperatorPay(*m_dm, r, m_list);
        m_list.forget(*m_dm);
        painting_temp_sum->Close();
    }
    accept();
}

void OperatorDialog::done(int r) {
    // Whatever way the dialog closes, the operator's working list goes.
    if (m_list.operatorId() != 0)
        guarded([this] { m_list.drop(*m_dm); });
    painting_temp->Close();
    painting_temp_sum->Close();
    recalc();
    QDialog::done(r);
}
