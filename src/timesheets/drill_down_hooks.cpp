/*
 * Turns a double click or Enter on a cell of the shift, piece-work, group timesheet or payroll
 * summary grid into a drill::Source, which names the records behind the cell, together with the
 * text the cell shows. Each figureAt reads the clicked row's worker, group, night flag and kind
 * from the screen's data set. It then maps the column to a period and a figure through setPeriod
 * and builds a title. Because setPeriod overwrites s.figure, code that depends on the figure must
 * run after it. The attach overloads connect every view of a grid to figureAt and then to the
 * opener, and reload the screen when the opener answers that a record changed.
 */
#include "timesheets/drill_down_hooks.h"

#include <QComboBox>
#include <QLocale>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/grouped_grid.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"
#include "timesheets/timesheet_grid.h"
#include "ui/month_year.h"

namespace drill {

namespace {

// The day of a day column's field "dN"; 0 for other fields.
int dayOf(const QString &field) {
    // For example, "d5" gives 5, while "d0", "d32", "dx" and "d" give 0.
    if (field.size() < 2 || field.at(0) != QLatin1Char('d'))
        return 0;
    bool ok = false;
    const int d = field.mid(1).toInt(&ok);
    return ok && d >= 1 && d <= 31 ? d : 0;
}

QString dayTitle(const QDate &d) {
    return QLocale(QLocale::Russian).toString(d, QStringLiteral("d MMMM yyyy"));
}
QString monthTitle(int month, int year) {
    return monthyear::monthName(month) + QLatin1Char(' ') + QString::number(year);
}

// The day or the month of a figure: the day of a day column, else the month. False for a
// day past the month's end.
bool setPeriod(Source &s, const QString &field, int month, int year, QString *when) {
    const auto b = monthyear::bounds(month, year);
    // A day column always gives hours for that one day, whatever figure the caller wanted.
    if (const int day = dayOf(field)) {
        // For example, "d30" in February returns false, so the grid's padding columns past the
        // month's end open nothing.
        if (day > b.start.daysInMonth())
            return false;
        s.from = QDate(year, month, day);
        // The range is half-open, so from 14 March to 15 March covers only entries dated 14 March.
        s.to = s.from.addDays(1);
        s.figure = Figure::Hours;
        *when = dayTitle(s.from);
        return true;
    }
    s.from = b.start;
    s.to = b.end;
    *when = monthTitle(month, year);
    // Outside the day columns the figure depends on the field name, and any field not named here
    // is treated as money; this branch always returns true.
    if (field == QLatin1String("i_time") || field == QLatin1String("summ"))
        s.figure = Figure::Hours;
    else if (field == QLatin1String("average_price"))
        s.figure = Figure::Rate;
    else if (field == QLatin1String("sum_all_12"))
        s.figure = Figure::MoneyWithoutCoefficient;
    else
        s.figure = Figure::Money;
    return true;
}

QString figureName(const Source &s) {
    switch (s.figure) {
        case Figure::Hours:
            return QStringLiteral("часы");
        case Figure::Money:
            return QStringLiteral("сумма");
        case Figure::Rate:
            return QStringLiteral("за час");
        case Figure::MoneyWithoutCoefficient:
            return QStringLiteral("сумма без РК");
        case Figure::Pieces:
            return QStringLiteral("штук");
    }
    return {};
}

QString kindName(int kind) {
    // Only 7777 is named as maintenance works; every other kind, including 7778, reads as the
    // average piece rate.
    return kind == 7777 ? QStringLiteral("хоз. работы") : QStringLiteral("ср. сдельная");
}

QString cellText(const QModelIndex &index) {
    return index.data(Qt::DisplayRole).toString();
}

// Every view of a grid (the grid and its frozen panes) answers a double click and Enter.
void onActivated(QTableView *grid, QObject *owner, std::function<void(const QModelIndex &)> act) {
    // The frozen panes are child QTableViews of the grid, so a click on a frozen name or total
    // column is answered as well.
    QList<QTableView *> views{grid};
    views += grid->findChildren<QTableView *>();
    for (QTableView *v : views)
        QObject::connect(v, &QAbstractItemView::activated, owner,
                         [act](const QModelIndex &i) { guarded([&] { act(i); }); });
}

}  // namespace

std::optional<Asked> figureAt(const ShiftTimesheet &f, int shift, const QModelIndex &index) {
    const TimesheetGridModel *m = f.gridModel(shift);
    const DataSet *ds = m->dataSet();
    // In this grid a row is a data set row, so a row past the data set's end is refused.
    if (!index.isValid() || !ds || !ds->Active() || index.row() >= ds->RecordCount())
        return {};
    const QString field = m->columns().at(index.column()).field;
    Source s;
    s.journal = true;
    s.shift = shift;
    s.worker = ds->value(index.row(), QStringLiteral("w_id")).toInt();
    QString when;
    if (!setPeriod(s, field, f.month(), f.year(), &when))
        return {};
    // This overrides the money, rate or other figure that setPeriod picked from the column.
    s.figure = Figure::Hours;  // this window shows hours only
    s.title = QStringLiteral("%1, смена %2, %3: часы")
                  .arg(ds->value(index.row(), QStringLiteral("fio")).toString().trimmed())
                  .arg(shift)
                  .arg(when);
    const QModelIndex total = m->index(index.row(), m->columnOf(QStringLiteral("summ")));
    // A day cell shows its own hours; any other column shows the row's "summ" total, because that
    // matches the hours figure forced above.
    return Asked{s, cellText(dayOf(field) ? index : total)};
}

std::optional<Asked> figureAt(const PieceWorkTimesheet &f, const QModelIndex &index) {
    const TimesheetGridModel *m = f.model();
    const DataSet *ds = f.CurrentQuery27;
    if (!index.isValid() || !ds || !ds->Active() || index.row() >= ds->RecordCount())
        return {};
    QString field = m->columns().at(index.column()).field;
    // A click on the name or on the day/night column asks for the row's money.
    if (field == QLatin1String("fio") || field == QLatin1String("s_night"))
        field = QStringLiteral("f_price");
    Source s;
    s.worker = ds->value(index.row(), QStringLiteral("id")).toInt();
    QString what;
    switch (f.Tag) {
        case PieceWorkTimesheet::PieceWork:
            s.journal = true;
            what = QStringLiteral("сделка");
            break;
        case PieceWorkTimesheet::Maintenance:
        case PieceWorkTimesheet::AverageRate:
            s.hourly = true;
            s.kind = f.Tag == PieceWorkTimesheet::Maintenance ? 7777 : 7778;
            s.night = ds->value(index.row(), QStringLiteral("i_night")).toInt();
            what =
                kindName(s.kind) + (s.night ? QStringLiteral(", ночь") : QStringLiteral(", день"));
            break;
        // Both journal rows and hourly entries of the worker are included, and a click on the rate
        // column opens nothing.
        default:
            // Everything of the worker; this mode shows no money per hour.
            if (field == QLatin1String("average_price"))
                return {};
            s.journal = s.hourly = true;
            what = QStringLiteral("всё");
            break;
    }
    QString when;
    if (!setPeriod(s, field, f.month(), f.year(), &when))
        return {};
    s.title = QStringLiteral("%1, %2, %3: %4")
                  .arg(ds->value(index.row(), QStringLiteral("fio")).toString().trimmed(), when,
                       what, figureName(s));
    return Asked{s, cellText(m->index(index.row(), m->columnOf(field)))};
}

std::optional<Asked> figureAt(const GroupTimesheet &f, const QModelIndex &index) {
    const GroupedGridModel *m = f.model();
    const DataSet *ds = f.CurrentQuery31;
    if (!index.isValid() || !ds || !ds->Active())
        return {};
    QString field = m->columns().at(index.column()).field;
    Source s;
    s.hourly = true;
    s.kind = f.Tag;
    s.basis = Basis::Groups;
    const int month = monthyear::chosenMonth(f.ComboBox1), year = monthyear::chosenYear(f.cb_year);
    QString when;
    const auto kind = m->rowKind(index.row());
    // A group's caption row has no figure.
    if (kind == GroupedGridModel::RowKind::Header)
        return {};
    if (kind == GroupedGridModel::RowKind::Footer) {
        // The group's money over every worker, as the footer adds up its rows.
        const int group = m->groupOf(index.row());
        // The footer's group key is found by walking up from the footer to the nearest data row of
        // the same group; the cell is refused when no such row exists.
        for (int r = index.row() - 1; r >= 0 && m->groupOf(r) == group; --r) {
            if (m->rowKind(r) != GroupedGridModel::RowKind::Data)
                continue;
            s.group = ds->value(m->dataRow(r), QStringLiteral("id_nom")).toLongLong();
            break;
        }
        if (!s.group)
            return {};
        // The returned flag is ignored, because a non-day field always succeeds; "f_price" gives
        // the group's money for the month.
        setPeriod(s, QStringLiteral("f_price"), month, year, &when);
        s.title = QStringLiteral("%1, %2, %3, все работники: сумма")
                      .arg(m->groupCaption(group), when, kindName(s.kind));
        return Asked{s, cellText(m->index(index.row(), m->columnOf(QStringLiteral("f_price"))))};
    }
    // The grouped model interleaves header and footer rows, so the model row is mapped to its data
    // set row before any value is read.
    const int row = m->dataRow(index.row());
    if (field == QLatin1String("fio") || field == QLatin1String("s_night") ||
        field == QLatin1String("s_nom"))
        field = QStringLiteral("f_price");
    s.worker = ds->value(row, QStringLiteral("id")).toInt();
    s.night = ds->value(row, QStringLiteral("i_night")).toInt();
    if (!setPeriod(s, field, month, year, &when))
        return {};
    // The money per hour is the worker's over all groups; the other figures are the group's.
    if (s.figure != Figure::Rate)
        s.group = ds->value(row, QStringLiteral("id_nom")).toLongLong();
    s.title = QStringLiteral("%1, %2, %3, %4%5: %6")
                  .arg(ds->value(row, QStringLiteral("fio")).toString().trimmed(), when,
                       kindName(s.kind), s.night ? QStringLiteral("ночь") : QStringLiteral("день"),
                       s.group ? QStringLiteral(", ") +
                                     ds->value(row, QStringLiteral("s_nom")).toString().trimmed()
                               : QStringLiteral(", все группы"),
                       figureName(s));
    return Asked{s, cellText(m->index(index.row(), m->columnOf(field)))};
}

std::optional<Asked> figureAt(const PayrollSummary &f, const QModelIndex &index) {
    const GroupedGridModel *m = f.model();
    const DataSet *ds = f.H_Tabel;
    if (!index.isValid() || !ds || !ds->Active())
        return {};
    const auto kind = m->rowKind(index.row());
    if (kind == GroupedGridModel::RowKind::Header)
        return {};
    QString field = m->columns().at(index.column()).field;
    // Every column other than "sum_all_12" stands for the row's money with the coefficient, so a
    // click anywhere on the row opens that figure.
    if (field != QLatin1String("sum_all_12"))
        field = QStringLiteral("sum_all");
    Source s;
    s.journal = s.hourly = true;
    s.basis = Basis::Payroll;
    const int month = monthyear::chosenMonth(f.ComboBox1), year = monthyear::chosenYear(f.cb_year);
    QString when;
    // The flag is ignored because neither field is a day column.
    setPeriod(s, field, month, year, &when);
    const int group = m->groupOf(index.row());
    if (kind == GroupedGridModel::RowKind::Footer) {
        for (int r = index.row() - 1; r >= 0 && m->groupOf(r) == group; --r) {
            if (m->rowKind(r) != GroupedGridModel::RowKind::Data)
                continue;
            s.group = ds->value(m->dataRow(r), QStringLiteral("id_nom")).toLongLong();
            break;
        }
        if (!s.group)
            return {};
        s.title = QStringLiteral("%1, %2, все работники: %3")
                      .arg(m->groupCaption(group), when, figureName(s));
    } else {
        const int row = m->dataRow(index.row());
        s.group = ds->value(row, QStringLiteral("id_nom")).toLongLong();
        // The worker by his key: two workers of one name are two rows.
        s.worker = ds->value(row, QStringLiteral("id_p")).toInt();
        s.title = QStringLiteral("%1, %2, %3: %4")
                      .arg(ds->value(row, QStringLiteral("fio")).toString().trimmed(),
                           m->groupCaption(group), when, figureName(s));
    }
    return Asked{s, cellText(m->index(index.row(), m->columnOf(field)))};
}

// Each of the three shift grids captures its own shift number, so a click asks about that shift
// only.
void attach(ShiftTimesheet *f, Opener open) {
    for (int shift = 1; shift <= 3; ++shift)
        onActivated(f->grid(shift), f, [f, open, shift](const QModelIndex &i) {
            const auto a = figureAt(*f, shift, i);
            // The screen reloads only when the opener reports a change; a refused cell or an
            // unchanged record leaves it as it was.
            if (a && open(a->source, a->shown))
                f->onRefresh();
        });
}

void attach(PieceWorkTimesheet *f, Opener open) {
    onActivated(f->DBGrid, f, [f, open](const QModelIndex &i) {
        const auto a = figureAt(*f, i);
        if (a && open(a->source, a->shown))
            f->load();
    });
}

void attach(GroupTimesheet *f, Opener open) {
    onActivated(f->DBGridEh1, f, [f, open](const QModelIndex &i) {
        const auto a = figureAt(*f, i);
        if (a && open(a->source, a->shown))
            f->LoadMonth();
    });
}

void attach(PayrollSummary *f, Opener open) {
    onActivated(f->DBGridEh1, f, [f, open](const QModelIndex &i) {
        const auto a = figureAt(*f, i);
        if (a && open(a->source, a->shown))
            f->LoadMonth();
    });
}

}  // namespace drill
