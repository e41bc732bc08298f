#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class TDataModule6;
namespace Ui {
class TForm137;
}

// Closing a paid month (office and service roles) and opening it again (service role only):
// the month and year are chosen here; the closed months are listed.
class TForm137 : public QDialog {
    Q_OBJECT
public:
    enum Mode { Close, Open };
    explicit TForm137(TDataModule6 *dm, QWidget *parent = nullptr);
    ~TForm137() override;

    // Prepares the dialog (closing offers the month before `today`'s, opening the last closed
    // month) and shows it. by names who closes.
    void prepare(Mode mode, const QDate &today, const QString &by);
    void open(Mode mode, const QDate &today, const QString &by);

    QComboBox *ComboBox1;  // month
    QComboBox *ComboBox2;  // year
    QLabel *Label1;        // the closed months
    QPushButton *Button1, *Button2;

    // "Закрыть месяц" / "Открыть месяц": asks, writes, tells.
    void Button1Click();

private:
    std::unique_ptr<Ui::TForm137> ui;
    TDataModule6 *m_dm;
    Mode m_mode = Close;
    QString m_by;
};
