#include "reports/pay_slip_print.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include "core/prompter.h"
#include "data/data_module.h"
#include "output/spreadsheet_export.h"
#include "reports/report_preview.h"
#include "rules/reports/pay_slip.h"
#include "ui/wait_cursor.h"

namespace payslip {

std::function<QString(QWidget *, const QString &)> choosePdfFile = [](QWidget *parent,
                                                                      const QString &suggested) {
    return QFileDialog::getSaveFileName(
        parent, QStringLiteral("Расчетные листки"),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(suggested),
        QStringLiteral("PDF (*.pdf)"));
};

std::function<bool(const QUrl &)> openLocation = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};

QString pdfFileName(int month, int year) {
    return QStringLiteral("Расчетные листки %1.%2.pdf")
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year);
}

namespace {
// The slips of every worker of a month are heavy reading: on a standby where the workstation
// asks for it; the printed slips say so at the foot of each page.
struct Loaded {
    QVector<Slip> slips;
    QString note;
};
Loaded loadSlips(TDataModule6 &dm, const Choice &c, int worker) {
    const ReportSource source = dm.reportSource();
    return {load(source.db, c.month, c.year, worker), source.note()};
}

report::Report printed(const Loaded &l, const Choice &c) {
    report::Report r = build(l.slips, c.month, c.year);
    report::noteSource(r, l.note);
    return r;
}

bool noWorker(const Choice &c, bool all) {
    if (all || c.worker)
        return false;
    Prompter::current().error(QStringLiteral("Ошибка"), QStringLiteral("Не выбран работник."));
    return true;
}
}  // namespace

void preview(TDataModule6 &dm, const Choice &c, bool all, QWidget *parent) {
    if (noWorker(c, all))
        return;
    Loaded slips;
    {
        WaitCursor wait;
        slips = loadSlips(dm, c, all ? 0 : c.worker);
    }
    previewReport(printed(slips, c), parent);
}

bool savePdf(TDataModule6 &dm, const Choice &c, const QString &file) {
    bool saved = false;
    {
        WaitCursor wait;
        saved = report::renderPdf(printed(loadSlips(dm, c, 0), c), file);
    }
    if (!saved) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Не удалось записать файл."));
        return false;
    }
    const QFileInfo info(file);
    const int answer = Prompter::current().choose(
        QStringLiteral("Расчетные листки"),
        QStringLiteral("Расчетные листки сохранены в файл %1\n(папка %2).")
            .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath())),
        {QStringLiteral("Открыть файл"), QStringLiteral("Открыть папку"),
         QStringLiteral("Закрыть")});
    if (answer == 0 || answer == 1) {
        const QString target = answer == 0 ? info.absoluteFilePath() : info.absolutePath();
        if (!openLocation(QUrl::fromLocalFile(target)))
            Prompter::current().error(
                QStringLiteral("Ошибка"),
                QStringLiteral("Не удалось открыть %1.").arg(QDir::toNativeSeparators(target)));
    }
    return true;
}

void exportWorkbook(TDataModule6 &dm, const Choice &c, bool all) {
    if (noWorker(c, all))
        return;
    WaitCursor wait;
    const QVector<Slip> slips = loadSlips(dm, c, all ? 0 : c.worker).slips;
    ExcelApp xl;
    if (OpenWorkbook(xl, QString()) == -1)
        return;
    ShowExcel(xl, false);
    if (write(xl, slips, c.month, c.year))
        ShowExcel(xl, true);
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
            const Choice c = chosen();
            const QString file = choosePdfFile(window, pdfFileName(c.month, c.year));
            if (!file.isEmpty())
                savePdf(*dm, c, file);
        });
    });
    menu->addAction(QStringLiteral("Работнику под курсором: Excel"), button,
                    [=] { guarded([&] { exportWorkbook(*dm, chosen(), false); }); });
    menu->addAction(QStringLiteral("Всем работникам: Excel"), button,
                    [=] { guarded([&] { exportWorkbook(*dm, chosen(), true); }); });
    button->setMenu(menu);
    // Into the row of buttons that holds `besides`, just after it.
    QList<QBoxLayout *> boxes = bar->findChildren<QBoxLayout *>();
    if (auto *top = qobject_cast<QBoxLayout *>(bar->layout()))
        boxes.prepend(top);
    for (QBoxLayout *box : boxes) {
        const int at = box->indexOf(besides);
        if (at < 0)
            continue;
        box->insertWidget(at + 1, button);
        break;
    }
    return button;
}

}  // namespace payslip
