#include "app/month_close_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/ui_month_close_dialog.h"
#include "data/data_module.h"
#include "production/month_closing.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"
#include "ui/prompter.h"

TForm137::TForm137(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm137>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form137"));
    ComboBox1 = ui->ComboBox1;
    ComboBox2 = ui->ComboBox2;
    Label1 = ui->Label1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    monthyear::fillMonths(ComboBox1);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TForm137::~TForm137() = default;

void TForm137::prepare(Mode mode, const QDate &today, const QString &by) {
    m_mode = mode;
    m_by = by;
    DataSet q(QStringLiteral("closed_months"));
    q.setDatabase(m_dm->ADO_DB);
    q.setSql(QStringLiteral("select year, month from accounts_dep.closed_month "
                            "order by year, month"));
    q.Open();
    QStringList closed;
    QList<int> years;
    for (int r = 0; r < q.RecordCount(); ++r) {
        closed << QStringLiteral("%1.%2")
                      .arg(q.valueAt(r, 1).toInt(), 2, 10, QLatin1Char('0'))
                      .arg(q.valueAt(r, 0).toInt());
        years << q.valueAt(r, 0).toInt();
    }
    QDate offered = today.addMonths(-1);
    if (mode == Open && !q.IsEmpty())
        offered = QDate(q.valueAt(q.RecordCount() - 1, 0).toInt(),
                        q.valueAt(q.RecordCount() - 1, 1).toInt(), 1);
    years << offered.year() << today.year() - 1;
    monthyear::fillYears(ComboBox2, years, offered.year());
    ComboBox1->setCurrentIndex(offered.month() - 1);
    setWindowTitle(mode == Close ? QStringLiteral("Закрытие месяца (137)")
                                 : QStringLiteral("Открытие месяца (137)"));
    Button1->setText(mode == Close ? QStringLiteral("Закрыть месяц")
                                   : QStringLiteral("Открыть месяц"));
    Label1->setText(closed.isEmpty() ? QStringLiteral("Закрытых месяцев нет.")
                                     : QStringLiteral("Закрыты: ") +
                                           closed.join(QStringLiteral(", ")));
}

void TForm137::open(Mode mode, const QDate &today, const QString &by) {
    prepare(mode, today, by);
    runModal(this);
}

void TForm137::Button1Click() {
    const int month = monthyear::chosenMonth(ComboBox1);
    const int year = monthyear::chosenYear(ComboBox2);
    const QString text = QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    if (m_mode == Close) {
        if (!Prompter::current().askYesNo(
                QStringLiteral("Закрытие месяца"),
                QStringLiteral("Закрыть месяц %1? Записи месяца нельзя будет изменить.").arg(text)))
            return;
        monthclosing::closeMonth(*m_dm, month, year, m_by);
        Prompter::current().info(QStringLiteral("Закрытие месяца"),
                                 QStringLiteral("Месяц %1 закрыт.").arg(text));
    } else {
        if (!Prompter::current().askYesNo(QStringLiteral("Открытие месяца"),
                                          QStringLiteral("Открыть месяц %1?").arg(text)))
            return;
        monthclosing::openMonth(*m_dm, month, year);
        Prompter::current().info(QStringLiteral("Открытие месяца"),
                                 QStringLiteral("Месяц %1 открыт.").arg(text));
    }
    accept();
}
