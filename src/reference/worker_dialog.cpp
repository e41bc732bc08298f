#include "reference/worker_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/typed_text.h"
#include "reference/reference_list.h"
#include "reference/ui_worker_dialog.h"

namespace {
const char *const InsertPerson =
    "INSERT INTO accounts_dep.person (fio, s_staffpos_hl)VALUES(:fio, :pos)";
const char *const UpdatePerson =
    "UPDATE accounts_dep.person SET fio=:fio, s_staffpos_hl=:pos where accounts_dep.person.id=:id";
}  // namespace

TForm2::TForm2(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm2>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form2"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    Edit1 = ui->Edit1;
    LCB_department = ui->LCB_department;
    LCB_staffpos = ui->LCB_staffpos;
    LCB_roles = ui->LCB_roles;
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

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TForm2::~TForm2() = default;

void TForm2::fill(QComboBox *box, DataSet *ds) {
    ds->Close();
    ds->Open();
    box->clear();
    for (int r = 0; r < ds->RecordCount(); ++r)
        box->addItem(ds->value(r, QStringLiteral("s_caption")).toString(),
                     ds->value(r, QStringLiteral("id")));
    box->setCurrentIndex(-1);
}

void TForm2::reopenLookups() {
    fill(LCB_department, m_department);
    fill(LCB_staffpos, m_staffpos);
    fill(LCB_roles, m_roles);
    if (Tag == 2)
        LCB_department->setCurrentIndex(LCB_department->findText(StoredPosition));
}

void TForm2::FormActivate() {
    Edit1->setFocus();
}

bool TForm2::eventFilter(QObject *o, QEvent *e) {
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
        FormActivate();
    return QDialog::eventFilter(o, e);
}

void TForm2::Button1Click() {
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
    if (Tag == 1) {
        cmd_person->setSql(QString::fromUtf8(InsertPerson));
        cmd_person->ExecSQL();
    } else {
        cmd_person->setSql(QString::fromUtf8(UpdatePerson));
        cmd_person->setParam(QStringLiteral("id"), keyValue(Worker.key()));
        saveOverImage(this, m_dm->Workers, [this] { execOver(*cmd_person, Worker); });
    }
    accept();
}
