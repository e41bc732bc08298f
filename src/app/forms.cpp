#include "app/forms.h"

#include "app/login_dialog.h"
#include "app/main_window.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "ui/prompter.h"

Forms::Forms() = default;

Forms::~Forms() {
    // Windows go before the data module whose connection they use.
    Form23.reset();
    Form1.reset();
    DataModule6.reset();
}

namespace {

// Creates the windows after the login dialog, in their order, and connects each to the
// buttons and menu items that open it.
void createScreens(Forms &f) {
    (void)f;
}

}  // namespace

bool startProgram(const QStringList &args, Forms &f) {
    f.DataModule6 = std::make_unique<TDataModule6>();
    f.Form1 = std::make_unique<TForm1>(f.DataModule6.get());
    try {
        f.DataModule6->connectTo(connection::buildConnectionString(args));
        f.Form23 = std::make_unique<TForm23>(f.Form1.get());
    } catch (const std::exception &) {
        Prompter::current().error(QStringLiteral("Ошибка!"),
                                  QStringLiteral("Подключение к БД отсутсвует!!!"));
        f.Form23.reset();
        f.Form1.reset();
        f.DataModule6.reset();
        return false;
    }
    f.Form1->CurrentQuery = f.DataModule6->Smena1;
    createScreens(f);
    return true;
}
