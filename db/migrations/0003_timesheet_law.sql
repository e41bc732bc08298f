-- Tabel: the legal timesheet. The production calendar, absences with their codes, and the
-- worker's personnel data that the unified timesheet form needs.
--
-- Harmless on a site database that had it by hand before migrations were recorded
-- (tables and columns are created only when missing, functions are replaced).
--
-- Facts from the law and from the government's decrees are data here, each with its source.

-- The worker's personnel data. tab_no: the personnel number ("табельный номер"), unique where
-- set; d_hire and d_fire: the first and the last day of employment; week_hours: the length of
-- the working week the norm of hours is counted for.
ALTER TABLE accounts_dep.person ADD COLUMN IF NOT EXISTS tab_no varchar(20);
ALTER TABLE accounts_dep.person ADD COLUMN IF NOT EXISTS d_hire date;
ALTER TABLE accounts_dep.person ADD COLUMN IF NOT EXISTS d_fire date;
ALTER TABLE accounts_dep.person ADD COLUMN IF NOT EXISTS week_hours numeric(4,1)
    NOT NULL DEFAULT 40;
CREATE UNIQUE INDEX IF NOT EXISTS person_tab_no_idx ON accounts_dep.person (tab_no)
    WHERE tab_no IS NOT NULL;

-- Public holidays fixed by the law (month and day), with the article that fixes them.
CREATE TABLE IF NOT EXISTS accounts_dep.cal_holiday (
    month           integer NOT NULL CHECK (month BETWEEN 1 AND 12),
    day             integer NOT NULL CHECK (day BETWEEN 1 AND 31),
    caption         varchar(254) NOT NULL,
    source          text NOT NULL,
    PRIMARY KEY (month, day)
);
-- moves_day_off: a holiday falling on a Saturday or Sunday moves that day off to the next
-- working day; the January holidays do not (the government moves those by decree).
ALTER TABLE accounts_dep.cal_holiday ADD COLUMN IF NOT EXISTS moves_day_off boolean
    NOT NULL DEFAULT true;

-- Years whose calendar has been entered, with the decree of the year's transfers. A year not
-- listed here keeps Saturday and Sunday as its days off and nothing else.
CREATE TABLE IF NOT EXISTS accounts_dep.cal_year (
    year            integer PRIMARY KEY,
    source          text NOT NULL
);

-- A day whose kind the year's decree sets apart from the rule: a day off made a working day
-- (kind W), a working day made a day off (O), a shortened working day (S) where the rule would
-- not shorten it. Kinds: W working, S shortened pre-holiday working day, O day off,
-- H public holiday.
CREATE TABLE IF NOT EXISTS accounts_dep.cal_day (
    d               date PRIMARY KEY,
    kind            char(1) NOT NULL CHECK (kind IN ('W', 'S', 'O', 'H')),
    source          text
);

-- Kinds of absence with the letter and digit codes of the unified timesheet form.
-- reduces_norm: the days of this kind are taken out of the worker's norm of hours.
CREATE TABLE IF NOT EXISTS accounts_dep.absence_kind (
    code            varchar(4) PRIMARY KEY,         -- letter code, for example 'ОТ'
    digit           varchar(2) NOT NULL,            -- digit code, for example '09'
    caption         varchar(254) NOT NULL,
    reduces_norm    boolean NOT NULL DEFAULT true,
    source          text NOT NULL
);

-- One day of absence of one worker. A range ("ОТ 14.07-27.07") is written as one row a day, so
-- that every day closes with its month.
CREATE TABLE IF NOT EXISTS accounts_dep.absence (
    id              serial PRIMARY KEY,
    w_id            integer NOT NULL,               -- worker, person.id
    d_date          date NOT NULL,
    code            varchar(4) NOT NULL REFERENCES accounts_dep.absence_kind (code),
    UNIQUE (w_id, d_date)
);
CREATE INDEX IF NOT EXISTS absence_d_date_idx ON accounts_dep.absence (d_date);

-- The kind of every date from d1 (inclusive) to d2 (exclusive): W working, S shortened
-- pre-holiday working day (one hour less), O day off, H public holiday. entered is false where
-- the date's year has no calendar: there Saturday and Sunday are O and every other day W.
-- In a year with a calendar the law's rule gives the kinds: the fixed holidays are H; a holiday
-- on a Saturday or Sunday moves that day off to the next working day (not for the January
-- holidays); the working day right before a holiday is shortened. The year's decree is in
-- cal_day: a day listed there has the kind given there, whatever the rule says.
-- One statement for the whole range; it looks two weeks back for a holiday whose day off
-- moves into the range and one day on for the holiday that shortens the range's last day.
CREATE OR REPLACE FUNCTION accounts_dep.calendar(d1 date, d2 date)
RETURNS TABLE (d date, kind char(1), entered boolean)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
    WITH span AS (
        SELECT g::date AS d,
               extract(isodow FROM g) >= 6 AS weekend,
               y.year IS NOT NULL AS entered,
               y.year IS NOT NULL AND h.month IS NOT NULL AS holiday,
               coalesce(h.moves_day_off, false) AS moves
          FROM generate_series(d1 - 14, d2, interval '1 day') g
          LEFT JOIN accounts_dep.cal_year y ON y.year = extract(year FROM g)::integer
          LEFT JOIN accounts_dep.cal_holiday h
                 ON h.month = extract(month FROM g)::integer
                AND h.day = extract(day FROM g)::integer
    ), moved AS (
        SELECT (SELECT min(n.d) FROM span n
                 WHERE n.d > s.d AND NOT n.weekend AND NOT n.holiday) AS d
          FROM span s
         WHERE s.holiday AND s.weekend AND s.moves
    ), decided AS (
        SELECT s.d, s.entered, c.kind IS NOT NULL AS by_decree,
               CASE WHEN NOT s.entered THEN CASE WHEN s.weekend THEN 'O' ELSE 'W' END
                    WHEN c.kind IS NOT NULL THEN c.kind
                    WHEN s.holiday THEN 'H'
                    WHEN s.weekend OR s.d IN (SELECT m.d FROM moved m) THEN 'O'
                    ELSE 'W' END AS kind
          FROM span s
          LEFT JOIN accounts_dep.cal_day c ON c.d = s.d AND s.entered
    )
    SELECT r.d, r.kind, r.entered
      FROM (SELECT x.d,
                   (CASE WHEN x.kind = 'W' AND x.entered AND NOT x.by_decree
                              AND lead(x.kind) OVER (ORDER BY x.d) = 'H' THEN 'S'
                         ELSE x.kind END)::char(1) AS kind,
                   x.entered
              FROM decided x) r
     WHERE r.d >= d1 AND r.d < d2
     ORDER BY r.d
$$;

-- Absence kinds: the codes of the unified timesheet form. enterable: the code is entered as an
-- absence of a day; the codes of work (Я, Н, РВ, С, ВМ, the shortened-time codes УВ, ЛЧ, НС)
-- come from the records and the code of days off (В) from the calendar. reduces_norm: the
-- days of the code are taken out of the worker's norm of hours (every lawful release from work;
-- not truancy, an absence not yet explained, nor idle time and suspension through the worker's
-- own fault), after norm_source.
ALTER TABLE accounts_dep.absence_kind ADD COLUMN IF NOT EXISTS enterable boolean NOT NULL
    DEFAULT true;
ALTER TABLE accounts_dep.absence_kind ADD COLUMN IF NOT EXISTS norm_source text;

INSERT INTO accounts_dep.absence_kind AS k
       (code, digit, caption, enterable, reduces_norm, source, norm_source)
SELECT v.code, v.digit, v.caption, v.enterable, v.reduces_norm,
       'Постановление Госкомстата России от 05.01.2004 № 1 (унифицированная форма Т-13)',
       'Порядок исчисления нормы рабочего времени, утв. приказом Минздравсоцразвития России '
       'от 13.08.2009 № 588н'
FROM (VALUES
    ('Я',  '01', 'Продолжительность работы в дневное время', false, false),
    ('Н',  '02', 'Продолжительность работы в ночное время', false, false),
    ('РВ', '03', 'Продолжительность работы в выходные и нерабочие праздничные дни', false, false),
    ('С',  '04', 'Продолжительность сверхурочной работы', false, false),
    ('ВМ', '05', 'Продолжительность работы вахтовым методом', false, false),
    ('К',  '06', 'Служебная командировка', true, true),
    ('ПК', '07', 'Повышение квалификации с отрывом от работы', true, true),
    ('ПМ', '08', 'Повышение квалификации с отрывом от работы в другой местности', true, true),
    ('ОТ', '09', 'Ежегодный основной оплачиваемый отпуск', true, true),
    ('ОД', '10', 'Ежегодный дополнительный оплачиваемый отпуск', true, true),
    ('У',  '11', 'Дополнительный отпуск в связи с обучением с сохранением среднего заработка '
                 'работникам, совмещающим работу с обучением', true, true),
    ('УВ', '12', 'Сокращенная продолжительность рабочего времени для обучающихся без отрыва от '
                 'производства с частичным сохранением заработной платы', false, false),
    ('УД', '13', 'Дополнительный отпуск в связи с обучением без сохранения заработной платы',
     true, true),
    ('Р',  '14', 'Отпуск по беременности и родам (отпуск в связи с усыновлением новорожденного '
                 'ребенка)', true, true),
    ('ОЖ', '15', 'Отпуск по уходу за ребенком до достижения им возраста трех лет', true, true),
    ('ДО', '16', 'Отпуск без сохранения заработной платы, предоставленный работнику по '
                 'разрешению работодателя', true, true),
    ('ОЗ', '17', 'Отпуск без сохранения заработной платы при условиях, предусмотренных '
                 'действующим законодательством Российской Федерации', true, true),
    ('ДБ', '18', 'Ежегодный дополнительный отпуск без сохранения заработной платы', true, true),
    ('Б',  '19', 'Временная нетрудоспособность (кроме случаев, предусмотренных кодом «Т») с '
                 'назначением пособия согласно законодательству', true, true),
    ('Т',  '20', 'Временная нетрудоспособность без назначения пособия в случаях, '
                 'предусмотренных законодательством', true, true),
    ('ЛЧ', '21', 'Сокращенная продолжительность рабочего времени против нормальной '
                 'продолжительности рабочего дня в случаях, предусмотренных законодательством',
     false, false),
    ('ПВ', '22', 'Время вынужденного прогула в случае признания увольнения, перевода на другую '
                 'работу или отстранения от работы незаконными с восстановлением на прежней '
                 'работе', true, true),
    ('Г',  '23', 'Невыходы на время исполнения государственных или общественных обязанностей '
                 'согласно законодательству', true, true),
    ('ПР', '24', 'Прогулы (отсутствие на рабочем месте без уважительных причин в течение '
                 'времени, установленного законодательством)', true, false),
    ('НС', '25', 'Продолжительность работы в режиме неполного рабочего времени по инициативе '
                 'работодателя в случаях, предусмотренных законодательством', false, false),
    ('В',  '26', 'Выходные дни (еженедельный отпуск) и нерабочие праздничные дни', false, false),
    ('ОВ', '27', 'Дополнительные выходные дни (оплачиваемые)', true, true),
    ('НВ', '28', 'Дополнительные выходные дни (без сохранения заработной платы)', true, true),
    ('ЗБ', '29', 'Забастовка (при условиях и в порядке, предусмотренных законом)', true, true),
    ('НН', '30', 'Неявки по невыясненным причинам (до выяснения обстоятельств)', true, false),
    ('РП', '31', 'Время простоя по вине работодателя', true, true),
    ('НП', '32', 'Время простоя по причинам, не зависящим от работодателя и работника', true,
     true),
    ('ВП', '33', 'Время простоя по вине работника', true, false),
    ('НО', '34', 'Отстранение от работы (недопущение к работе) с оплатой (пособием) в '
                 'соответствии с законодательством', true, true),
    ('НБ', '35', 'Отстранение от работы (недопущение к работе) по причинам, предусмотренным '
                 'законодательством, без начисления заработной платы', true, false),
    ('НЗ', '36', 'Время приостановки работы в случае задержки выплаты заработной платы', true,
     true))
    AS v(code, digit, caption, enterable, reduces_norm)
ON CONFLICT (code) DO UPDATE
   SET digit = EXCLUDED.digit, caption = EXCLUDED.caption, enterable = EXCLUDED.enterable,
       reduces_norm = EXCLUDED.reduces_norm, source = EXCLUDED.source,
       norm_source = EXCLUDED.norm_source
 WHERE (k.digit, k.caption, k.enterable, k.reduces_norm, k.source, k.norm_source)
       IS DISTINCT FROM (EXCLUDED.digit, EXCLUDED.caption, EXCLUDED.enterable,
                         EXCLUDED.reduces_norm, EXCLUDED.source, EXCLUDED.norm_source);

CREATE INDEX IF NOT EXISTS absence_w_id_idx ON accounts_dep.absence (w_id, d_date);

-- An absence is refused, whoever writes it, with the text the workstations show (SQLSTATE
-- TBN01): a code that is not entered as an absence, a day before the worker's hiring or after
-- his dismissal, a day that already has an absence, and a day with hours in the journal or in
-- the hourly entries (both named). The closed month of the day refuses it as every record of
-- that month (TBC01).
CREATE OR REPLACE FUNCTION accounts_dep.absence_check()
RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    k record;
    p record;
    journal bigint;
    hourly bigint;
    day_text text;
    what text[];
BEGIN
    IF TG_OP <> 'INSERT' THEN
        PERFORM accounts_dep.refuse_closed_month(extract(year FROM OLD.d_date)::integer,
                                                 extract(month FROM OLD.d_date)::integer);
    END IF;
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    PERFORM accounts_dep.refuse_closed_month(extract(year FROM NEW.d_date)::integer,
                                             extract(month FROM NEW.d_date)::integer);
    day_text := to_char(NEW.d_date, 'DD.MM.YYYY');
    SELECT a.code, a.enterable INTO k FROM accounts_dep.absence_kind a WHERE a.code = NEW.code;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = 'TBN01',
            MESSAGE = format('Нет кода неявки «%s».', NEW.code);
    END IF;
    IF NOT k.enterable THEN
        RAISE EXCEPTION USING ERRCODE = 'TBN01',
            MESSAGE = format('Код «%s» не вводится как неявка: он ставится по записям и '
                             'календарю.', NEW.code);
    END IF;
    SELECT x.fio, x.d_hire, x.d_fire INTO p FROM accounts_dep.person x WHERE x.id = NEW.w_id;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = 'TBN01', MESSAGE = 'Работник не найден.';
    END IF;
    p.fio := coalesce(btrim(p.fio), '');
    IF p.d_hire IS NOT NULL AND NEW.d_date < p.d_hire THEN
        RAISE EXCEPTION USING ERRCODE = 'TBN01',
            MESSAGE = format('%s, %s: день раньше приема на работу (%s).', p.fio, day_text,
                             to_char(p.d_hire, 'DD.MM.YYYY'));
    END IF;
    IF p.d_fire IS NOT NULL AND NEW.d_date > p.d_fire THEN
        RAISE EXCEPTION USING ERRCODE = 'TBN01',
            MESSAGE = format('%s, %s: день после увольнения (%s).', p.fio, day_text,
                             to_char(p.d_fire, 'DD.MM.YYYY'));
    END IF;
    IF TG_OP = 'INSERT' OR NEW.w_id IS DISTINCT FROM OLD.w_id
       OR NEW.d_date IS DISTINCT FROM OLD.d_date THEN
        SELECT a.code INTO k FROM accounts_dep.absence a
        WHERE a.w_id = NEW.w_id AND a.d_date = NEW.d_date AND a.id IS DISTINCT FROM NEW.id;
        IF FOUND THEN
            RAISE EXCEPTION USING ERRCODE = 'TBN01',
                MESSAGE = format('%s, %s: неявка «%s» уже введена.', p.fio, day_text, k.code);
        END IF;
    END IF;
    SELECT count(*), sum(coalesce(s."time", 0)) INTO journal, hourly
    FROM accounts_dep.smena s WHERE s.w_id = NEW.w_id AND s.data = NEW.d_date;
    IF journal > 0 THEN
        what := what || format('в журнале %s ч.', hourly);
    END IF;
    SELECT count(*), sum(coalesce(f.cnt, 0)) INTO journal, hourly
    FROM accounts_dep.fatigue f WHERE f.id_p = NEW.w_id AND f.d_date = NEW.d_date;
    IF journal > 0 THEN
        what := what || format('в хоз. работах и ср. сдельной %s ч.', hourly);
    END IF;
    IF what IS NOT NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'TBN01',
            MESSAGE = format('%s, %s: есть часы (%s). Неявку на этот день ввести нельзя.',
                             p.fio, day_text, array_to_string(what, ', '));
    END IF;
    RETURN NEW;
END
$$;

DROP TRIGGER IF EXISTS absence_check ON accounts_dep.absence;
CREATE TRIGGER absence_check BEFORE INSERT OR UPDATE OR DELETE ON accounts_dep.absence
    FOR EACH ROW EXECUTE FUNCTION accounts_dep.absence_check();

-- Absences and their kinds in the history, by the trigger every table of the program uses.
DROP TRIGGER IF EXISTS absence_history ON accounts_dep.absence;
CREATE TRIGGER absence_history AFTER INSERT OR UPDATE OR DELETE ON accounts_dep.absence
    FOR EACH ROW EXECUTE FUNCTION accounts_dep.log_change('id', 'w_id', '');
DROP TRIGGER IF EXISTS absence_kind_history ON accounts_dep.absence_kind;
CREATE TRIGGER absence_kind_history AFTER INSERT OR UPDATE OR DELETE ON accounts_dep.absence_kind
    FOR EACH ROW EXECUTE FUNCTION accounts_dep.log_change('code', '', '');

-- The norm of hours of a month for every worker employed in it: over the working days of the
-- calendar (W and S) from his hiring to his dismissal, a fifth of his working week a day, an
-- hour less on a shortened pre-holiday day (S), leaving out the days of absences whose kind
-- reduces the norm.
CREATE OR REPLACE FUNCTION accounts_dep.norm_hours(y integer, m integer)
RETURNS TABLE (w_id integer, norm numeric)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
WITH b AS (SELECT make_date(y, m, 1) AS d1, (make_date(y, m, 1) + interval '1 month')::date AS d2),
cal AS (SELECT c.d, c.kind FROM b, accounts_dep.calendar(b.d1, b.d2) c
        WHERE c.kind IN ('W', 'S'))
SELECT p.id,
       coalesce(sum(greatest(p.week_hours / 5 - CASE WHEN cal.kind = 'S' THEN 1 ELSE 0 END, 0))
                    FILTER (WHERE cal.d IS NOT NULL), 0)::numeric(8, 2)
FROM accounts_dep.person p CROSS JOIN b
LEFT JOIN cal
  ON (p.d_hire IS NULL OR cal.d >= p.d_hire) AND (p.d_fire IS NULL OR cal.d <= p.d_fire)
     AND NOT EXISTS (SELECT 1 FROM accounts_dep.absence a
                     JOIN accounts_dep.absence_kind k ON k.code = a.code
                     WHERE a.w_id = p.id AND a.d_date = cal.d AND k.reduces_norm)
WHERE (p.d_hire IS NULL OR p.d_hire < b.d2) AND (p.d_fire IS NULL OR p.d_fire >= b.d1)
GROUP BY p.id
$$;

-- The codes of the unified timesheet form of every worker's days of a month, one row per
-- worker, day and code: the hours of the timesheet's day cells under the code of their work and
-- the absences entered (hours null). Hours of the night shift (3) and night hourly entries are
-- Н; other hours on a day off or public holiday of the calendar РВ; overtime (shift 4) on a
-- working day С; all the rest Я. Cells holding 0 are no work. ord: the order of the codes in a
-- day (Я, Н, РВ, С, then the absence).
CREATE OR REPLACE FUNCTION accounts_dep.t13_cells(y integer, m integer)
RETURNS TABLE (w_id integer, day integer, code varchar, hours numeric, ord integer)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
WITH b AS (SELECT make_date(y, m, 1) AS d1, (make_date(y, m, 1) + interval '1 month')::date AS d2),
cal AS (SELECT extract(day FROM c.d)::integer AS day, c.kind
        FROM b, accounts_dep.calendar(b.d1, b.d2) c),
cells AS (
    SELECT h.w_id,
           c.day::integer AS day,
           CASE WHEN coalesce(h.smena, 0) = 3
                     OR (coalesce(h.smena, 0) = 0 AND coalesce(h.i_night, 0) <> 0) THEN 'Н'
                WHEN k.kind IN ('O', 'H') THEN 'РВ'
                WHEN h.smena = 4 THEN 'С'
                ELSE 'Я' END AS code,
           c.hours
    FROM accounts_dep.h_tabel h
    CROSS JOIN LATERAL unnest(ARRAY[h.d1, h.d2, h.d3, h.d4, h.d5, h.d6, h.d7, h.d8, h.d9,
        h.d10, h.d11, h.d12, h.d13, h.d14, h.d15, h.d16, h.d17, h.d18, h.d19, h.d20, h.d21,
        h.d22, h.d23, h.d24, h.d25, h.d26, h.d27, h.d28, h.d29, h.d30, h.d31])
        WITH ORDINALITY AS c(hours, day)
    JOIN cal k ON k.day = c.day
    WHERE h.year = y AND h.month = m AND c.hours IS NOT NULL AND c.hours <> 0)
SELECT x.w_id, x.day, x.code::varchar, sum(x.hours)::numeric,
       CASE x.code WHEN 'Я' THEN 1 WHEN 'Н' THEN 2 WHEN 'РВ' THEN 3 ELSE 4 END
FROM cells x GROUP BY x.w_id, x.day, x.code
UNION ALL
SELECT a.w_id, extract(day FROM a.d_date)::integer, a.code, NULL::numeric, 5
FROM b, accounts_dep.absence a WHERE a.d_date >= b.d1 AND a.d_date < b.d2
$$;

-- What is unfinished in a month (the closing's checklist), one row per record or cell found,
-- in one statement:
--     unconfirmed   journal rows not confirmed (ok neither 'ok' nor 'да')
--     timesheet     timesheet day cells that differ from the day's records (journal hours per
--                   worker and shift; hourly entries per worker, kind, night flag and group); an
--                   empty cell and 0 hours are the same
--     zero_price    journal rows priced 0
--     no_hours      journal rows without hours
--     bad_entries   hourly entries without hours or without a price
--     open_lists    operators' working lists left open (they carry no date: every month's)
--     hours_no_pay  workers with hours in the month and no pay
--     pay_no_hours  workers with pay in the month and no hours
--     unmarked_days working days (calendar W or S, today at the latest) of a worker employed
--                   on them (hired, not yet dismissed) without hours in the timesheet and
--                   without an absence; rows name the worker and the day.
CREATE OR REPLACE FUNCTION accounts_dep.month_findings_rows(y integer, m integer)
RETURNS TABLE (code text, journal_id integer, entry_id integer, w_id integer, shift integer,
               kind integer, night integer, grp numeric, day integer, in_timesheet numeric,
               in_records numeric)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
WITH b AS (SELECT make_date(y, m, 1) AS d1, (make_date(y, m, 1) + interval '1 month')::date AS d2),
j AS (SELECT s.* FROM accounts_dep.smena s, b WHERE s.data >= b.d1 AND s.data < b.d2),
f AS (SELECT e.* FROM accounts_dep.fatigue e, b WHERE e.d_date >= b.d1 AND e.d_date < b.d2),
expected AS (
    SELECT j.w_id, j.smena::integer AS shift, 0 AS kind, 0 AS night, 0::numeric AS grp,
           extract(day FROM j.data)::integer AS day, sum(coalesce(j."time", 0))::numeric AS hours
    FROM j GROUP BY 1, 2, 6
    UNION ALL
    SELECT f.id_p::integer, 0, f.id_o::integer, f.i_night, coalesce(f.id_nom, 0),
           extract(day FROM f.d_date)::integer, sum(coalesce(f.cnt, 0))::numeric
    FROM f GROUP BY 1, 3, 4, 5, 6),
actual AS (
    SELECT h.w_id, coalesce(h.smena, 0) AS shift,
           CASE WHEN coalesce(h.smena, 0) > 0 THEN 0 ELSE coalesce(h.i_type, 0) END AS kind,
           CASE WHEN coalesce(h.smena, 0) > 0 THEN 0 ELSE coalesce(h.i_night, 0) END AS night,
           CASE WHEN coalesce(h.smena, 0) > 0 THEN 0 ELSE coalesce(h.id_nom, 0) END AS grp,
           c.day::integer AS day, sum(c.hours)::numeric AS hours
    FROM accounts_dep.h_tabel h
    CROSS JOIN LATERAL unnest(ARRAY[h.d1, h.d2, h.d3, h.d4, h.d5, h.d6, h.d7, h.d8, h.d9,
        h.d10, h.d11, h.d12, h.d13, h.d14, h.d15, h.d16, h.d17, h.d18, h.d19, h.d20, h.d21,
        h.d22, h.d23, h.d24, h.d25, h.d26, h.d27, h.d28, h.d29, h.d30, h.d31])
        WITH ORDINALITY AS c(hours, day)
    WHERE h.year = y AND h.month = m AND c.hours IS NOT NULL
    GROUP BY 1, 2, 3, 4, 5, 6),
worker AS (
    SELECT x.w_id, sum(x.hours) AS hours, sum(x.money) AS money FROM (
        SELECT j.w_id, coalesce(j."time", 0)::numeric AS hours,
               coalesce((j.kol_vo - j.brak) * j.cena::numeric, 0) AS money FROM j
        UNION ALL
        SELECT f.id_p::integer, coalesce(f.cnt, 0), coalesce(f.cnt * f.price, 0) FROM f) x
    GROUP BY x.w_id)
SELECT 'unconfirmed', j.id, NULL::integer, j.w_id, j.smena::integer, NULL::integer,
       NULL::integer, NULL::numeric, NULL::integer, NULL::numeric, NULL::numeric
FROM j WHERE coalesce(j.ok, '') NOT IN ('ok', 'да')
UNION ALL
SELECT 'timesheet', NULL, NULL, coalesce(e.w_id, a.w_id), coalesce(e.shift, a.shift),
       coalesce(e.kind, a.kind), coalesce(e.night, a.night), coalesce(e.grp, a.grp),
       coalesce(e.day, a.day), a.hours, e.hours
FROM expected e FULL JOIN actual a
     ON a.w_id = e.w_id AND a.shift = e.shift AND a.kind = e.kind AND a.night = e.night
        AND a.grp = e.grp AND a.day = e.day
WHERE coalesce(e.hours, 0) <> coalesce(a.hours, 0)
UNION ALL
SELECT 'zero_price', j.id, NULL, j.w_id, j.smena, NULL, NULL, NULL, NULL, NULL, NULL
FROM j WHERE coalesce(j.cena, 0) = 0
UNION ALL
SELECT 'no_hours', j.id, NULL, j.w_id, j.smena, NULL, NULL, NULL, NULL, NULL, NULL
FROM j WHERE coalesce(j."time", 0) = 0
UNION ALL
SELECT 'bad_entries', NULL, f.id, f.id_p::integer, NULL, f.id_o::integer, f.i_night,
       f.id_nom, NULL, NULL, NULL
FROM f WHERE coalesce(f.cnt, 0) = 0 OR coalesce(f.price, 0) = 0
UNION ALL
SELECT 'open_lists', NULL, NULL, t.id_p::integer, NULL, NULL, NULL, NULL, NULL, NULL,
       count(*)::numeric
FROM accounts_dep.painting_temp t GROUP BY t.id_p
UNION ALL
SELECT 'hours_no_pay', NULL, NULL, w.w_id, NULL, NULL, NULL, NULL, NULL, w.hours, w.money
FROM worker w WHERE w.hours > 0 AND w.money = 0
UNION ALL
SELECT 'pay_no_hours', NULL, NULL, w.w_id, NULL, NULL, NULL, NULL, NULL, w.hours, w.money
FROM worker w WHERE w.hours = 0 AND w.money <> 0
UNION ALL
SELECT 'unmarked_days', NULL, NULL, p.id, NULL, NULL, NULL, NULL,
       extract(day FROM c.d)::integer, NULL, NULL
FROM b CROSS JOIN LATERAL accounts_dep.calendar(b.d1, least(b.d2, current_date + 1)) c
JOIN accounts_dep.person p
  ON p.d_hire IS NOT NULL AND p.d_hire <= c.d AND (p.d_fire IS NULL OR p.d_fire >= c.d)
WHERE c.kind IN ('W', 'S')
  AND NOT EXISTS (SELECT 1 FROM actual a
                  WHERE a.w_id = p.id AND a.day = extract(day FROM c.d) AND a.hours <> 0)
  AND NOT EXISTS (SELECT 1 FROM accounts_dep.absence x WHERE x.w_id = p.id AND x.d_date = c.d)
$$;

-- The checklist of a month: every finding with its count (0 when there is nothing to do), in
-- the order the closing dialog lists them.
CREATE OR REPLACE FUNCTION accounts_dep.month_findings(y integer, m integer)
RETURNS TABLE (code text, cnt bigint)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
SELECT c.code, count(r.code)
FROM unnest(ARRAY['unconfirmed', 'timesheet', 'zero_price', 'no_hours', 'bad_entries',
                  'open_lists', 'hours_no_pay', 'pay_no_hours', 'unmarked_days'])
     WITH ORDINALITY AS c(code, ord)
LEFT JOIN accounts_dep.month_findings_rows(y, m) r ON r.code = c.code
GROUP BY c.code, c.ord
ORDER BY c.ord
$$;

