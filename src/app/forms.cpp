#include "app/forms.h"

#include "app/login_dialog.h"
#include "app/main_window.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "production/value_input_dialog.h"
#include "reference/norm_screen.h"
#include "reference/operation_dialog.h"
#include "reference/price_list.h"
#include "reference/group_dialog.h"
#include "reference/group_list.h"
#include "reference/operation_type_dialog.h"
#include "reference/operation_type_list.h"
#include "reference/product_dialog.h"
#include "reference/product_list.h"
#include "reference/worker_dialog.h"
#include "reference/worker_list.h"
#include "ui/prompter.h"

Forms::Forms() = default;

Forms::~Forms() {
    // Windows go before the data module whose connection they use.
    Form4.reset();
    Form22.reset();
    Form10.reset();
    Form132.reset();
    Form9.reset();
    Form8.reset();
    Form3.reset();
    Form7.reset();
    Form29.reset();
    Form26.reset();
    Form5.reset();
    Form2.reset();
    Form23.reset();
    Form1.reset();
    DataModule6.reset();
}

namespace {

// Creates the windows after the login dialog, in their order, and connects each to the
// buttons and menu items that open it.
void createScreens(Forms &f) {
    TDataModule6 *dm = f.DataModule6.get();
    f.Form2 = std::make_unique<TForm2>(dm);
    f.Form5 = std::make_unique<TForm5>(dm, f.Form2.get());
    f.Form1->openers.insert(QStringLiteral("N1"), [&f] { f.Form5->openList(); });
    f.Form26 = std::make_unique<TForm26>(dm);
    f.Form29 = std::make_unique<TForm29>(dm, f.Form26->item);
    f.Form26->setDialog(f.Form29.get());
    f.Form1->openers.insert(QStringLiteral("N8"), [&f] { f.Form26->openList(); });
    f.Form7 = std::make_unique<TForm7>(dm);
    f.Form3 = std::make_unique<TForm3>(dm, f.Form7.get());
    f.Form1->openers.insert(QStringLiteral("N3"), [&f] { f.Form3->openList(); });
    f.Form9 = std::make_unique<TForm9>(dm);
    f.Form8 = std::make_unique<TForm8>(dm, f.Form9.get());
    f.Form1->openers.insert(QStringLiteral("N6"), [&f] { f.Form8->openList(); });
    f.Form132 = std::make_unique<TForm132>();
    f.Form5->setValueInput(f.Form132.get());
    f.Form10 = std::make_unique<TForm10>(dm);
    f.Form22 = std::make_unique<TForm22>(dm);
    f.Form4 = std::make_unique<TForm4>(dm, f.Form10.get(), f.Form22.get());
    f.Form1->openers.insert(QStringLiteral("N4"), [&f] { f.Form4->openList(); });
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
