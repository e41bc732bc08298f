#include "reference/worker_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QWheelEvent>
#include <optional>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/decimal.h"
#include "data/transaction.h"
#include "data/typed_text.h"
#include "reference/reference_list.h"
#include "reference/ui_worker_dialog.h"

namespace {
const char *const InsertPerson =
    "INSERT INTO accounts_dep.person (fio, s_staffpos_hl)VALUES(:fio, :pos)";
const char *const UpdatePerson =
    "UPDATE accounts_dep.person SET fio=:fio, s_staffpos_hl=:pos where accounts_dep.person.id=:id";
// The same with the personnel data.
const char *const InsertPersonnel =
    "INSERT INTO accounts_dep.person (fio, s_staffpos_hl, tab_no, d_hire, d_fire, week_hours) "
    "VALUES(:fio, :pos, :tab_no, :d_hire::date, :d_fire::date, :week::numeric)";
const char *const UpdatePersonnel =
    "UPDATE accounts_dep.person SET fio=:fio, s_staffpos_hl=:pos, tab_no=:tab_no, "
    "d_hire=:d_hire::date, d_fire=:d_fire::date, week_hours=:week::numeric "
    "where accounts_dep.person.id=:id";
// The worker who already holds a personnel number.
const char *const TabNoHolder =
    "select fio from accounts_dep.person where tab_no=:tab_no and id<>:id::integer limit 1";

// A date typed as DD.MM.YYYY: empty (nothing typed) is no date; anything else must be a date.
std::optional<QDate> typedDate(const QLineEdit *e, bool &bad) {
    const QString digits = QString(e->text()).remove(QLatin1Char('.')).trimmed();
    bad = false;
    if (digits.isEmpty())
        return std::nullopt;
    const QDate d = QDate::fromString(e->text(), QStringLiteral("dd.MM.yyyy"));
    bad = !d.isValid();
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

QString dateText(const QVariant &v) {
    const QDate d = v.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}
}  // namespace

WorkerDialog::WorkerDialog(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm2>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form2"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    Edit1 = ui->Edit1;
    LCB_department = ui->LCB_department;
    LCB_staffpos = ui->LCB_staffpos;
    LCB_roles = ui->LCB_roles;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Edit4 = ui->Edit4;
    Edit5 = ui->Edit5;
    pinEdit = ui->pinEdit;
    pinReset = ui->pinReset;
    connect(pinReset, &QCheckBox::toggled, pinEdit, [this](bool reset) {
        pinEdit->setEnabled(!reset);
        if (reset)
            pinEdit->clear();
    });
    Button1 = ui->Button1;
    Button2 = ui->Button2;

    const auto make = [this, dm](const char *name, const char *sql) {
        auto *ds = new DataSet(QString::fromLatin1(name), this);
        ds->setDatabase(dm->ADO_DB);
        ds->setSql(QString::fromUtf8(sql));
        return ds;
    };
    m_department = make("department", "select * from cmn_department.department order by s_caption");
    m_staffpos = make("staffpos", "select * from hrms_staffpos.staffpos order by s_caption");
    m_roles = make("roles", "select * from adm_role.roles order by s_caption");
    cmd_person = make("cmd_person", "");

    // The wheel steps through the list of whichever lookup box has the focus, and only that one.
    for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
    installEventFilter(this);

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onSave(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

WorkerDialog::~WorkerDialog() = default;

void WorkerDialog::fill(QComboBox *box, DataSet *ds) {
    ds->Close();
    ds->Open();
    box->clear();
    for (int r = 0; r < ds->RecordCount(); ++r)
        box->addItem(ds->value(r, QStringLiteral("s_caption")).toString(),
                     ds->value(r, QStringLiteral("id")));
    box->setCurrentIndex(-1);
}

void WorkerDialog::reopenLookups() {
    fill(LCB_department, m_department);
    fill(LCB_staffpos, m_staffpos);
    fill(LCB_roles, m_roles);
    if (Tag == 2)
        LCB_department->setCurrentIndex(LCB_department->findText(StoredPosition));
}

void WorkerDialog::showPersonnel(const DataSet *row) {
    const DataSet *list = m_dm->Workers;
    m_personnel = list->Active() && list->fieldIndex(QStringLiteral("tab_no")) >= 0;
    for (QWidget *w : std::initializer_list<QWidget *>{ui->Label5, Edit2, ui->Label6, Edit3,
                                                       ui->Label7, Edit4, ui->Label8, Edit5})
        w->setVisible(m_personnel);
    Edit2->clear();
    Edit3->clear();
    Edit4->clear();
    Edit5->setText(QStringLiteral("40"));
    // The worker page's PIN: of a worker already written, where the database has the page.
    pinEdit->clear();
    pinReset->setChecked(false);
    m_pins = m_personnel && row && Tag != 1 &&
             m_dm->lookup(QStringLiteral("select to_regprocedure("
                                         "'accounts_dep.worker_pin_set(integer,text)') is not null "
                                         "as pins"),
                          QStringLiteral("pins"), {})
                 .toBool();
    for (QWidget *w : std::initializer_list<QWidget *>{ui->pinLabel, pinEdit, pinReset})
        w->setVisible(m_pins);
    if (m_pins) {
        const bool set =
            m_dm->lookup(QStringLiteral("select accounts_dep.worker_pin_is_set(:id::integer) as s"),
                         QStringLiteral("s"),
                         {{QStringLiteral("id"), row->FieldByName(QStringLiteral("id"))}})
                .toBool();
        pinEdit->setPlaceholderText(set ? QStringLiteral("задан; новый - от 4 до 8 цифр")
                                        : QStringLiteral("не задан"));
        pinReset->setEnabled(set);
    }
    if (!m_personnel || !row)
        return;
    Edit2->setText(row->FieldByName(QStringLiteral("tab_no")).toString().trimmed());
    Edit3->setText(dateText(row->FieldByName(QStringLiteral("d_hire"))));
    Edit4->setText(dateText(row->FieldByName(QStringLiteral("d_fire"))));
    const QVariant week = row->FieldByName(QStringLiteral("week_hours"));
    if (!week.isNull())
        Edit5->setText(Decimal::fromVariant(week)
                           .toString(1)
                           .replace(QLatin1Char('.'), QLatin1Char(','))
                           .replace(QStringLiteral(",0"), QString()));
}

void WorkerDialog::onActivate() {
    Edit1->setFocus();
}

bool WorkerDialog::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::Wheel && (o == this || isAncestorOf(qobject_cast<QWidget *>(o)))) {
        auto *we = static_cast<QWheelEvent *>(e);
        QWidget *focused = QApplication::focusWidget();
        for (QComboBox *box : {LCB_department, LCB_staffpos, LCB_roles}) {
            if (box != focused)
                continue;
            const int dy = we->angleDelta().y();
            if (dy == 0)
                return true;
            QKeyEvent key(QEvent::KeyPress, dy < 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
            QApplication::sendEvent(box, &key);
            return true;
        }
        // A box without the focus is left alone.
        if (qobject_cast<QComboBox *>(o))
            return true;
    }
    if (e->type() == QEvent::Show && o == this)
        onActivate();
    return QDialog::eventFilter(o, e);
}

void WorkerDialog::onSave() {
    const QString fio = Edit1->text().trimmed();
    if (fio.isEmpty()) {
        Prompter::current().error(QStringLiteral("Ошибка"), QStringLiteral("ФИО нужно заполнить!"));
        return;
    }
    if (const QString bad = typedtext::refusal(QStringLiteral("ФИО"), fio); !bad.isEmpty()) {
        Prompter::current().error(QStringLiteral("Ошибка"), bad);
        return;
    }
    QString position =
        LCB_department->currentIndex() >= 0 ? LCB_department->currentText() : QString();
    if (Tag == 2 && LCB_department->currentIndex() < 0)
        position = StoredPosition;
    if (Tag != 1 && Worker.isNull())
        return;  // no worker to change
    cmd_person->setParam(QStringLiteral("fio"), fio);
    cmd_person->setParam(QStringLiteral("pos"), position);
    if (!m_personnel) {
        if (Tag == 1) {
            cmd_person->setSql(QString::fromUtf8(InsertPerson));
            cmd_person->ExecSQL();
        } else {
            cmd_person->setSql(QString::fromUtf8(UpdatePerson));
            cmd_person->setParam(QStringLiteral("id"), keyValue(Worker.key()));
            saveOverImage(this, m_dm->Workers, [this] { execOver(*cmd_person, Worker); });
        }
        accept();
        return;
    }

    const QString tabNo = Edit2->text().trimmed();
    bool badHire = false, badFire = false;
    const auto hire = typedDate(Edit3, badHire);
    const auto fire = typedDate(Edit4, badFire);
    const auto refuse = [](const QString &text) {
        Prompter::current().error(QStringLiteral("Ошибка"), text);
    };
    if (badHire)
        return refuse(QStringLiteral("Дата приема введена неверно!"));
    if (badFire)
        return refuse(QStringLiteral("Дата увольнения введена неверно!"));
    if (hire && fire && *fire < *hire)
        return refuse(QStringLiteral("Дата увольнения не может быть раньше даты приема!"));
    const auto week =
        Decimal::parse(Edit5->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
    if (!week || *week <= Decimal(0) || Decimal(40) < *week || week->round(1) != *week)
        return refuse(
            QStringLiteral("Рабочая неделя должна быть больше 0 и не больше 40 ч (до десятых)!"));

    static const QRegularExpression pinShape(QStringLiteral("^[0-9]{4,8}$"));
    const QString pin = m_pins ? pinEdit->text() : QString();
    if (!pin.isEmpty() && !pinShape.match(pin).hasMatch())
        return refuse(QStringLiteral("PIN - от 4 до 8 цифр!"));
    const bool resetPin = m_pins && pinReset->isChecked();

    const QVariant none;
    cmd_person->setParam(QStringLiteral("tab_no"), tabNo.isEmpty() ? none : QVariant(tabNo));
    cmd_person->setParam(QStringLiteral("d_hire"), hire ? QVariant(*hire) : none);
    cmd_person->setParam(QStringLiteral("d_fire"), fire ? QVariant(*fire) : none);
    cmd_person->setParam(QStringLiteral("week"), week->toString());
    const qint64 id = Tag == 1 ? 0 : keyValue(Worker.key());
    cmd_person->setSql(QString::fromUtf8(Tag == 1 ? InsertPersonnel : UpdatePersonnel));
    if (Tag != 1)
        cmd_person->setParam(QStringLiteral("id"), id);
    // The check of the personnel number and the write are serialized per number; a number
    // another worker holds is told once the transaction has ended.
    QString holder;
    saveOverImage(this, m_dm->Workers, [&] {
        atomically(m_dm->ADO_DB, [&](Transaction &tx) {
            holder.clear();
            if (!tabNo.isEmpty()) {
                tx.lock(QStringLiteral("person.tab_no"), {tabNo});
                holder =
                    m_dm->lookup(QString::fromUtf8(TabNoHolder), QStringLiteral("fio"),
                                 {{QStringLiteral("tab_no"), tabNo}, {QStringLiteral("id"), id}})
                        .toString();
                if (!holder.isNull())
                    return;
            }
            if (Tag == 1)
                cmd_person->ExecSQL();
            else
                execOver(*cmd_person, Worker);
            // The PIN with the card, in one transaction: the server keeps only its hash.
            if (!pin.isEmpty() || resetPin)
                m_dm->lookup(QStringLiteral("select accounts_dep.worker_pin_set(:id::integer, "
                                            ":pin) is null as done"),
                             QStringLiteral("done"),
                             {{QStringLiteral("id"), id},
                              {QStringLiteral("pin"), resetPin ? none : QVariant(pin)}});
        });
    });
    if (!holder.isNull())
        return refuse(QStringLiteral("Табельный номер %1 уже есть у работника %2!")
                          .arg(tabNo, holder.trimmed()));
    accept();
}
