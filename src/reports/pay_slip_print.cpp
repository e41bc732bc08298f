#include "reports/pay_slip_print.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>

#include "reports/pay_slip.h"
#include "reports/report_preview.h"
#include "timesheets/spreadsheet_export.h"
#include "ui/prompter.h"
#include "ui/wait_cursor.h"

namespace payslip {

std::function<QString(QWidget *)> choosePdfFile = [](QWidget *parent) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Расчетные листки"),
                                        QStringLiteral("листки.pdf"),
                                        QStringLiteral("PDF (*.pdf)"));
};

namespace {
bool noWorker(const Choice &c, bool all) {
    if (all || c.worker) return false;
    Prompter::current().error(QStringLiteral("Ошибка"), QStringLiteral("Не выбран работник."));
    return true;
}
}  // namespace

void preview(TDataModule6 &dm, const Choice &c, bool all, QWidget *parent) {
    if (noWorker(c, all)) return;
    QVector<Slip> slips;
    {
        WaitCursor wait;
        slips = load(dm, c.month, c.year, all ? 0 : c.worker);
    }
    report::Report r = build(slips, c.month, c.year);
    r.name = QStringLiteral("Расчетные листки за %1.%2").arg(c.month, 2, 10, QLatin1Char('0')).arg(c.year);
    r.fileName = r.name;
    previewReport(r, parent);
}

bool savePdf(TDataModule6 &dm, const Choice &c, const QString &file) {
    WaitCursor wait;
    if (report::renderPdf(build(load(dm, c.month, c.year), c.month, c.year), file)) return true;
    Prompter::current().error(QStringLiteral("Ошибка"), QStringLiteral("Не удалось записать файл."));
    return false;
}

void exportWorkbook(TDataModule6 &dm, const Choice &c, bool all) {
    if (noWorker(c, all)) return;
    WaitCursor wait;
    const QVector<Slip> slips = load(dm, c.month, c.year, all ? 0 : c.worker);
    ExcelApp xl;
    if (OpenWorkbook(xl, QString()) == -1) return;
    ShowExcel(xl, false);
    if (write(xl, slips, c.month, c.year)) ShowExcel(xl, true);
}

QPushButton *addButton(QPushButton *besides, TDataModule6 *dm, std::function<Choice()> chosen) {
    QWidget *bar = besides->parentWidget();
    auto *button = new QPushButton(QStringLiteral("Расчетный листок"), bar);
    button->setObjectName(QStringLiteral("ButtonPaySlip"));
    button->setToolTip(QStringLiteral("Расчетный листок за выбранный месяц (Alt+Л)"));
    button->setShortcut(QKeySequence(QStringLiteral("Alt+Л")));
    auto *menu = new QMenu(button);
    QWidget *window = besides->window();
    menu->addAction(QStringLiteral("Работнику под курсором: просмотр и печать"), button,
                    [=] { guarded([&] { preview(*dm, chosen(), false, window); }); });
    menu->addAction(QStringLiteral("Всем работникам: просмотр и печать"), button,
                    [=] { guarded([&] { preview(*dm, chosen(), true, window); }); });
    menu->addAction(QStringLiteral("Всем работникам: PDF..."), button, [=] {
        guarded([&] {
            const QString file = choosePdfFile(window);
            if (!file.isEmpty()) savePdf(*dm, chosen(), file);
        });
    });
    menu->addAction(QStringLiteral("Работнику под курсором: Excel"), button,
                    [=] { guarded([&] { exportWorkbook(*dm, chosen(), false); }); });
    menu->addAction(QStringLiteral("Всем работникам: Excel"), button,
                    [=] { guarded([&] { exportWorkbook(*dm, chosen(), true); }); });
    button->setMenu(menu);
    // Into the row of buttons that holds `besides`, just after it.
    QList<QBoxLayout *> boxes = bar->findChildren<QBoxLayout *>();
    if (auto *top = qobject_cast<QBoxLayout *>(bar->layout())) boxes.prepend(top);
    for (QBoxLayout *box : boxes) {
        const int at = box->indexOf(besides);
        if (at < 0) continue;
        box->insertWidget(at + 1, button);
        break;
    }
    return button;
}

}  // namespace payslip
