-- Tabel: the production calendar's data. The public holidays fixed by the law and the days
-- each year's government decree sets apart from the law's rule, with their sources; the history
-- of their changes.
--
-- Brings a site database up to date; harmless to run again (rows are added only when missing,
-- so a day the site has changed stays as it was; triggers are replaced):
--     psql -v ON_ERROR_STOP=1 -d DBNAME -f db/migrate_calendar_data.sql

SET client_encoding = 'UTF8';
SET client_min_messages = warning;

BEGIN;

-- Non-working public holidays. A holiday on a Saturday or Sunday moves that day off to the next
-- working day, except the January holidays, whose days off the government moves by decree.
INSERT INTO accounts_dep.cal_holiday (month, day, caption, source, moves_day_off) VALUES
    (1, 1, 'Новогодние каникулы', 'Трудовой кодекс РФ, ст. 112', false),
    (1, 2, 'Новогодние каникулы', 'Трудовой кодекс РФ, ст. 112', false),
    (1, 3, 'Новогодние каникулы', 'Трудовой кодекс РФ, ст. 112', false),
    (1, 4, 'Новогодние каникулы', 'Трудовой кодекс РФ, ст. 112', false),
    (1, 5, 'Новогодние каникулы', 'Трудовой кодекс РФ, ст. 112', false),
    (1, 6, 'Новогодние каникулы', 'Трудовой кодекс РФ, ст. 112', false),
    (1, 7, 'Рождество Христово', 'Трудовой кодекс РФ, ст. 112', false),
    (1, 8, 'Новогодние каникулы', 'Трудовой кодекс РФ, ст. 112', false),
    (2, 23, 'День защитника Отечества', 'Трудовой кодекс РФ, ст. 112', true),
    (3, 8, 'Международный женский день', 'Трудовой кодекс РФ, ст. 112', true),
    (5, 1, 'Праздник Весны и Труда', 'Трудовой кодекс РФ, ст. 112', true),
    (5, 9, 'День Победы', 'Трудовой кодекс РФ, ст. 112', true),
    (6, 12, 'День России', 'Трудовой кодекс РФ, ст. 112', true),
    (11, 4, 'День народного единства', 'Трудовой кодекс РФ, ст. 112', true)
ON CONFLICT (month, day) DO NOTHING;

-- The years whose calendar is entered, each with its decree.
INSERT INTO accounts_dep.cal_year (year, source) VALUES
    (2025, 'Постановление Правительства РФ от 04.10.2024 № 1335 '
           '«О переносе выходных дней в 2025 году»'),
    (2026, 'Постановление Правительства РФ от 24.09.2025 № 1466 '
           '«О переносе выходных дней в 2026 году»'),
    (2027, 'Постановление Правительства РФ от 17.09.2026 № 1187 '
           '«О переносе выходных дней в 2027 году»')
ON CONFLICT (year) DO NOTHING;

-- The days the decrees set apart from the rule. A working Saturday before the days off of a
-- holiday is shortened (Трудовой кодекс РФ, ст. 95), which the rule alone would not find.
INSERT INTO accounts_dep.cal_day (d, kind, source) VALUES
    ('2025-02-24', 'W', 'Пост. № 1335 от 04.10.2024: выходной 23.02 перенесен на 08.05'),
    ('2025-03-10', 'W', 'Пост. № 1335 от 04.10.2024: выходной 08.03 перенесен на 13.06'),
    ('2025-05-02', 'O', 'Пост. № 1335 от 04.10.2024: перенос с субботы 04.01'),
    ('2025-05-08', 'O', 'Пост. № 1335 от 04.10.2024: перенос с воскресенья 23.02'),
    ('2025-06-13', 'O', 'Пост. № 1335 от 04.10.2024: перенос с субботы 08.03'),
    ('2025-11-01', 'S', 'Пост. № 1335 от 04.10.2024: рабочая суббота; ТК РФ, ст. 95'),
    ('2025-11-03', 'O', 'Пост. № 1335 от 04.10.2024: перенос с субботы 01.11'),
    ('2025-12-31', 'O', 'Пост. № 1335 от 04.10.2024: перенос с воскресенья 05.01'),
    ('2026-01-09', 'O', 'Пост. № 1466 от 24.09.2025: перенос с субботы 03.01'),
    ('2026-12-31', 'O', 'Пост. № 1466 от 24.09.2025: перенос с воскресенья 04.01'),
    ('2027-02-20', 'S', 'Пост. № 1187 от 17.09.2026: рабочая суббота; ТК РФ, ст. 95'),
    ('2027-02-22', 'O', 'Пост. № 1187 от 17.09.2026: перенос с субботы 20.02'),
    ('2027-11-05', 'O', 'Пост. № 1187 от 17.09.2026: перенос с субботы 02.01'),
    ('2027-12-31', 'O', 'Пост. № 1187 от 17.09.2026: перенос с воскресенья 03.01')
ON CONFLICT (d) DO NOTHING;

-- Every change of the calendar goes to the history, as the other reference data's does.
DO $$
DECLARE
    t record;
BEGIN
    FOR t IN SELECT * FROM (VALUES
            ('cal_holiday', ''),
            ('cal_year', 'year'),
            ('cal_day', 'd'))
            AS v(tab, key_col)
    LOOP
        EXECUTE format('DROP TRIGGER IF EXISTS %I ON accounts_dep.%I',
                       t.tab || '_history', t.tab);
        EXECUTE format('CREATE TRIGGER %I AFTER INSERT OR UPDATE OR DELETE ON accounts_dep.%I '
                       'FOR EACH ROW EXECUTE FUNCTION accounts_dep.log_change(%L, %L, %L)',
                       t.tab || '_history', t.tab, t.key_col, '', '');
    END LOOP;
END
$$;

COMMIT;
