#pragma once

#include <QString>
#include <optional>

// What the main window opens from its buttons and menu items: one key per item, named as the
// item itself, so that wiring a screen to a mistyped item fails the build instead of leaving the
// item dead. Each key has its one entry in the screen registry (app/screen_registry.h), in this
// order.
enum class Opener {
    N1,             // Рабочие
    N3,             // Изделия
    N4,             // Операции и расценки
    N6,             // Виды операций
    N8,             // Номенклатурные группы
    N33,            // Производственный календарь
    N28,            // Пользователи
    N31,            // Импорт из таблицы
    NAccrualKinds,  // Виды начислений
    N9,             // Табель сделка
    N13,            // Табель по сменам
    N20,            // Табель хоз. работы
    N22,            // Табель по ном. гр. хоз. работы
    N18,            // Табель ср. сдельная
    N19,            // Табель по ном. гр. ср. сдельная
    N17,            // Общий табель
    N23,            // Общий табель ЗП
    N24,            // Закрыть месяц
    N25,            // Открыть месяц
    NAbsences,      // Неявки
    NT13,           // Табель Т-13
    NAccruals,      // Передача в бухгалтерию
    NOverview,      // Обзор месяца
    N10,            // Отчеты
    N26,            // Журнал изменений
    N27,            // История записи
    N30,            // Бригада строки
    Button5,        // Ср.сд./хоз. работы
    Button6,        // Покраска
    Button7,        // Бригада
    Button9,        // Групповой ввод
    // Beyond the specified menus
    ConnectionSettings,  // Сервис → Подключение
    End,                 // not a key: the number of keys
};

// The item's name (its widget's objectName).
QString openerName(Opener key);
// The key of an item's name; nothing for a name that is no opener.
std::optional<Opener> openerNamed(const QString &name);
