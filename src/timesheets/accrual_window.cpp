/*
 * A dialog that writes one month's accrual files into a folder. prepare presets the month before
 * today, the remembered encoding and the saved folder with the month and year boxes' signals
 * blocked, then draws the state once. After that, each change of month or year redraws the
 * closed-or-draft state and the last-export line. transfer checks the folder, keeps the encoding
 * and the folder for next time, calls accruals::exportMonth and reports the paths written.
 */
#include "timesheets/accrual_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "core/prompter.h"
#include "rules/production/month_closing.h"
#include "rules/timesheets/accrual_file.h"
#include "ui/busy_controls.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"
#include "ui/wait_cursor.h"

namespace {
// Settings key of the last folder used; prepare reads it and transfer writes it.
const QString FolderKey = QStringLiteral("accruals/folder");
// Shared by the window title and every message box of this dialog.
const QString Caption = QStringLiteral("Передача в бухгалтерию");
}  // namespace

AccrualTransfer::AccrualTransfer(TDataModule6 *dm, QWidget *parent) : QDialog(parent), m_dm(dm) {
    setObjectName(QStringLiteral("AccrualTransfer"));
    setWindowTitle(Caption);
    MonthBox = new QComboBox(this);
    MonthBox->setObjectName(QStringLiteral("MonthBox"));
    monthyear::fillMonths(MonthBox);
    YearBox = new QComboBox(this);
    YearBox->setObjectName(QStringLiteral("YearBox"));
    EncodingBox = new QComboBox(this);
    EncodingBox->setObjectName(QStringLiteral("EncodingBox"));
    // The order matters: index 0 is UTF-8 and index 1 is Windows-1251, and every later use maps
    // the index back this way.
    EncodingBox->addItem(accruals::encodingName(accruals::Encoding::Utf8));
    EncodingBox->addItem(accruals::encodingName(accruals::Encoding::Windows1251));
    FolderEdit = new QLineEdit(this);
    FolderEdit->setObjectName(QStringLiteral("FolderEdit"));
    FolderEdit->setMinimumWidth(360);
    FolderButton = new QPushButton(QStringLiteral("Папка…"), this);
    FolderButton->setObjectName(QStringLiteral("FolderButton"));
    FolderButton->setShortcut(QKeySequence(Qt::Key_F4));
    FolderButton->setToolTip(QStringLiteral("Выбрать папку (F4)"));
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("StateLabel"));
    StateLabel->setWordWrap(true);
    TransferButton = new QPushButton(QStringLiteral("Записать"), this);
    TransferButton->setObjectName(QStringLiteral("TransferButton"));
    TransferButton->setDefault(true);
    TransferButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    TransferButton->setToolTip(QStringLiteral("Записать книгу Excel и файл CSV (Ctrl+Enter)"));
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setToolTip(QStringLiteral("Закрыть (Esc)"));

    auto *month = new QHBoxLayout;
    month->addWidget(MonthBox);
    month->addWidget(YearBox);
    month->addStretch();
    auto *folder = new QHBoxLayout;
    folder->addWidget(FolderEdit, 1);
    folder->addWidget(FolderButton);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Месяц:"), month);
    form->addRow(QStringLiteral("Кодировка CSV:"), EncodingBox);
    form->addRow(QStringLiteral("Папка:"), folder);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(TransferButton);
    buttons->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(StateLabel);
    layout->addStretch();
    layout->addLayout(buttons);

    // Both boxes redraw the state label whenever their current index changes.
    connect(MonthBox, &QComboBox::currentIndexChanged, this,
            [this] { guarded([this] { showState(); }); });
    connect(YearBox, &QComboBox::currentIndexChanged, this,
            [this] { guarded([this] { showState(); }); });
    // activated fires only on a user's choice, not on setCurrentIndex, so prepare's preset does
    // not store anything again.
    connect(EncodingBox, &QComboBox::activated, this, [this](int i) {
        accruals::rememberEncoding(i == 1 ? accruals::Encoding::Windows1251
                                          : accruals::Encoding::Utf8);
    });
    // The folder dialog starts from the folder typed; a cancel or an empty selection leaves the
    // text as it is.
    connect(FolderButton, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Папка для файлов"), FolderEdit->text());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (runModal(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            FolderEdit->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
    });
    connect(TransferButton, &QPushButton::clicked, this, [this] { transfer(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The month before today: today in January of year Y gives index 11 (December) and year Y-1. The
// signal blockers keep the boxes' change signals from redrawing the state while they are being
// filled; showState runs once at the end.
void AccrualTransfer::prepare(const QDate &today) {
    const QDate month = today.addMonths(-1);
    {
        const QSignalBlocker block(MonthBox);
        MonthBox->setCurrentIndex(month.month() - 1);
    }
    {
        const QSignalBlocker block(YearBox);
        // The year list is built from the clock's current year and the chosen month's year, not
        // from today.
        monthyear::fillYears(YearBox,
                             monthyear::yearList({}, QDate::currentDate().year(), month.year()),
                             month.year());
    }
    EncodingBox->setCurrentIndex(
        accruals::rememberedEncoding() == accruals::Encoding::Windows1251 ? 1 : 0);
    // Falls back to the home folder when no folder has been saved yet.
    FolderEdit->setText(QSettings().value(FolderKey, QDir::homePath()).toString());
    showState();
}

void AccrualTransfer::open(const QDate &today) {
    {
        // The wait cursor ends with this block, before the modal loop begins.
        WaitCursor wait;
        prepare(today);
    }
    runModal(this);
}

// The month is read from the boxes, so showState follows whatever month and year are currently
// chosen.
void AccrualTransfer::showState() {
    const QDate first(monthyear::chosenYear(YearBox), monthyear::chosenMonth(MonthBox), 1);
    QString state =
        monthclosing::isClosed(*m_dm, first)
            ? QStringLiteral("Месяц %1 закрыт.").arg(first.toString(QStringLiteral("MM.yyyy")))
            : QStringLiteral("Месяц %1 не закрыт: файлы будут черновиком.")
                  .arg(first.toString(QStringLiteral("MM.yyyy")));
    const QString last = accruals::lastExport(*m_dm, first.month(), first.year());
    // The export line is added only when lastExport returns text for this month.
    if (!last.isEmpty())
        state += QLatin1Char('\n') + last + QLatin1Char('.');
    StateLabel->setText(state);
}

// The folder must be non-empty and exist; otherwise an error is shown and an empty list comes
// back.
QStringList AccrualTransfer::transfer() {
    QStringList written;
    guarded([&] {
        const QString folder = FolderEdit->text().trimmed();
        if (folder.isEmpty() || !QDir(folder).exists()) {
            Prompter::current().error(Caption, QStringLiteral("Укажите существующую папку."));
            return;
        }
        // The controls stay busy and the wait cursor stays on until the export and the message are
        // done, at the end of this lambda.
        const BusyControls busy{TransferButton, CloseButton, MonthBox,
                                YearBox,        EncodingBox, FolderButton};
        WaitCursor wait;
        const auto e = EncodingBox->currentIndex() == 1 ? accruals::Encoding::Windows1251
                                                        : accruals::Encoding::Utf8;
        // The encoding and the folder are stored before the export runs, so they stay stored even
        // if the export does not finish.
        accruals::rememberEncoding(e);
        QSettings().setValue(FolderKey, folder);
        written = accruals::exportMonth(*m_dm, monthyear::chosenMonth(MonthBox),
                                        monthyear::chosenYear(YearBox), folder, e);
        QStringList names;
        // Native separators are used only in the message; the returned list keeps exportMonth's
        // paths as they were.
        for (const QString &f : written) names << QDir::toNativeSeparators(f);
        // Re-reads the state so the label reflects the export just made.
        showState();
        Prompter::current().info(Caption, QStringLiteral("Записано:\n") + names.join('\n'));
    });
    return written;
}
