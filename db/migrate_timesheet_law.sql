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
-- TODO(calendar): the rule (fixed holidays, a holiday on a day off moved to the next working
-- day, the working day before a holiday shortened) is filled in with the calendar's data.
CREATE OR REPLACE FUNCTION accounts_dep.calendar(d1 date, d2 date)
RETURNS TABLE (d date, kind char(1), entered boolean)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT g::date,
           coalesce(c.kind,
                    CASE WHEN extract(isodow FROM g) IN (6, 7) THEN 'O' ELSE 'W' END)::char(1),
           y.year IS NOT NULL
      FROM generate_series(d1, d2 - 1, interval '1 day') g
      LEFT JOIN accounts_dep.cal_day c ON c.d = g::date
      LEFT JOIN accounts_dep.cal_year y ON y.year = extract(year FROM g)::integer
$$;

COMMIT;
