/*
 * A dialog that takes one whole number from a digits-only line edit. "Запись" accepts only a value
 * above zero. "Отмена" and a refused value both end the dialog as rejected, and the opener reads
 * value() afterwards.
 */
#include "production/value_input_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "core/prompter.h"
#include "production/ui_value_input_dialog.h"

ValueInputDialog::ValueInputDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm132>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form132"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Edit1 = ui->Edit1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    // The validator admits digits only, so no sign can be typed; it still lets an empty box
    // through.
    Edit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit1));
    connect(Button1, &QPushButton::clicked, this, [this] { onSave(); });
    connect(Button2, &QPushButton::clicked, this, [this] { onCancel(); });
}

ValueInputDialog::~ValueInputDialog() = default;

// Text that does not parse, such as an empty box or a number too big for int, reads as 0.
int ValueInputDialog::value() const {
    bool ok = false;
    const int v = Edit1->text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

void ValueInputDialog::onSave() {
    // An empty box is no number of hours: refused like 0, so the dialog never ends with OK.
    if (value() <= 0) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Значение должно быть больше 0!"));
        done(QDialog::Rejected);
        return;
    }
    done(QDialog::Accepted);
}

void ValueInputDialog::onCancel() {
    done(QDialog::Rejected);
}
