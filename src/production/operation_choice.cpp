#include "production/operation_choice.h"

#include <QPushButton>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "production/ui_operation_choice.h"
#include "ui/dataset_model.h"
#include "ui/modal_runner.h"

namespace {
const char *const PaintingSql =
    R"sql(select person.s_caption p_fio, s.w_id, sum(s.cena*(s.kol_vo-s.brak))::numeric(100,2) as f_summ, sum(s."time") as t_time, vid_oper.vid, oper.naimen,  color, s."data", s.smena, vid_oper.id v_id from cmn_contractor.person person, accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena s,accounts_dep.vid_oper where s.i_id=izdel.id and s.o_id=oper.id and (w_id=person.id or s_code::t_id=w_id) and oper.vid=vid_oper.id and s.smena=:i_smena and s.data=:d_date and s."time" >0 group by s.data, s.smena, s.w_id, vid_oper.vid, oper.naimen,  color, vid_oper.id,person.s_caption order by p_fio, oper.naimen, color)sql";
}  // namespace

OperationChoice::OperationChoice(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm134>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form134"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    DBGrid2 = ui->DBGrid2;
    Button1 = ui->Button1;
    Button2 = ui->Button2;

    painting = new DataSet(QStringLiteral("painting"), this);
    painting->setDatabase(dm->ADO_DB);
    painting->setSql(QString::fromUtf8(PaintingSql));
    m_model = new DataSetModel(this);
    m_model->setDataSet(painting);
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    m_model->setColumns({{QStringLiteral("p_fio"), QStringLiteral("Марка изделия"), 260},
                         {QStringLiteral("vid"), QStringLiteral("Операция"), 155},
                         {QStringLiteral("color"), QStringLiteral("Цвет"), -1, Qt::AlignCenter},
                         {QStringLiteral("f_summ"), QStringLiteral("Сумма (р.)"), 89, right},
                         {QStringLiteral("t_time"), QStringLiteral("Время (ч.)"), 69, right}});
    attachGrid(DBGrid2, m_model);

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onChoose(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid2, &QTableView::doubleClicked, this, [this] { guarded([this] { onChoose(); }); });
}

OperationChoice::~OperationChoice() = default;

std::optional<WorkGroup> OperationChoice::choose(int shift, const QDate &date, bool paintingOnly) {
    if (paintingOnly) {
        painting->setFilter([](const DataSet &ds, int row) {
            const int type = ds.rawValue(row, QStringLiteral("v_id")).toInt();
            return type == 2 || type == 3;
        });
    } else {
        painting->clearFilter();
    }
    painting->Close();
    painting->setParam(QStringLiteral("i_smena"), shift);
    painting->setParam(QStringLiteral("d_date"), date);
    painting->Open();
    m_chosen.reset();
    runModal(this);
    painting->Close();
    return m_chosen;
}

void OperationChoice::onChoose() {
    if (painting->IsEmpty())
        return;
    m_chosen = WorkGroup{painting->FieldByName(QStringLiteral("w_id")).toInt(),
                         painting->FieldByName(QStringLiteral("v_id")).toInt(),
                         Decimal::fromVariant(painting->FieldByName(QStringLiteral("f_summ"))),
                         Decimal::fromVariant(painting->FieldByName(QStringLiteral("t_time"))),
                         painting->FieldByName(QStringLiteral("color")).toLongLong()};
    done(QDialog::Accepted);
}
