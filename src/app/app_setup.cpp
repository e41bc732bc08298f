#include "app/app_setup.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "data/logging.h"

bool setUpApplication(QApplication &app) {
    Q_INIT_RESOURCE(tabel);
    tabellog::install();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QGuiApplication::setDesktopFileName(QStringLiteral("tabel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tabel.svg")));

    auto *qt = new QTranslator(&app);
    if (!qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QApplication::installTranslator(qt);
    return true;
}
