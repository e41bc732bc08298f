-- Tabel: the legal timesheet. The production calendar, absences with their codes, and the
-- worker's personnel data that the unified timesheet form needs.
--
-- Brings a site database up to date; harmless to run again (tables and columns are created
-- only when missing, functions are replaced):
--     psql -v ON_ERROR_STOP=1 -d DBNAME -f db/migrate_timesheet_law.sql
--
-- Facts from the law and from the government's decrees are data here, each with its source.

SET client_encoding = 'UTF8';
SET client_min_messages = warning;

BEGIN;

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

COMMIT;
