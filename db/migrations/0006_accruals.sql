-- Tabel: the month handed to the accounting payroll. The kinds of accrual the shop's payroll
-- program knows, and the record of every file of accruals written.
--
-- Applied by tabel db init and upgrade; harmless to run again (tables and columns are created
-- only when missing, the shipped kinds only where the shop has none of that kind yet).

SET client_encoding = 'UTF8';
SET client_min_messages = warning;


-- The personnel number the payroll program knows the worker by (also made by the legal
-- timesheet's script; the same column and index).
ALTER TABLE accounts_dep.person ADD COLUMN IF NOT EXISTS tab_no varchar(20);
CREATE UNIQUE INDEX IF NOT EXISTS person_tab_no_idx ON accounts_dep.person (tab_no)
    WHERE tab_no IS NOT NULL;

-- What Tabel pays, mapped to the shop's own accrual codes. kind is the program's fixed name of
-- what is paid; code and caption are the shop's and are edited in "Виды начислений".
--     piece          piece work of shifts 1 and 2 on working days
--     piece_day_off  piece work on a day off or a public holiday
--     piece_night    piece work of shift 3 on a working day
--     overtime       piece work of shift 4 (overtime) on a working day
--     maintenance    hourly maintenance works (7777)
--     average        hours paid at the average piece rate (7778)
--     helper         auxiliary workers' pay of a journal row (operation 7779)
--     operator       the painting operator's and the brigade helper's pay (7780, 7781)
--     holiday        hourly work on a public holiday of the production calendar
CREATE TABLE IF NOT EXISTS accounts_dep.accrual_kind (
    kind            varchar(20) PRIMARY KEY,
    code            varchar(20) NOT NULL CHECK (btrim(code) <> ''),
    caption         varchar(254) NOT NULL CHECK (btrim(caption) <> ''),
    ord             integer NOT NULL DEFAULT 0,
    -- Checked when the save ends, so that two kinds may swap their codes in one save.
    CONSTRAINT accrual_kind_code_key UNIQUE (code) DEFERRABLE INITIALLY IMMEDIATE
);

INSERT INTO accounts_dep.accrual_kind (kind, code, caption, ord) VALUES
    ('piece',         '101', 'Сдельная оплата', 1),
    ('piece_day_off', '102', 'Сдельная оплата в выходные и праздничные дни', 2),
    ('piece_night',   '103', 'Сдельная оплата в ночную смену', 3),
    ('overtime',      '104', 'Сверхурочная работа', 4),
    ('maintenance',   '105', 'Хозяйственные работы', 5),
    ('average',       '106', 'Оплата по среднему сдельному заработку', 6),
    ('helper',        '107', 'Оплата подсобных рабочих', 7),
    ('operator',      '108', 'Оплата операторов', 8),
    ('holiday',       '109', 'Работа в праздничные дни', 9)
ON CONFLICT (kind) DO NOTHING;

-- One file of accruals written: the month, whether it was a draft of an open month, the
-- file's format and checksum, its rows and total. Who and when are the server's: the session's
-- login and the time, whatever the workstation sends.
CREATE TABLE IF NOT EXISTS accounts_dep.accrual_export (
    id              serial PRIMARY KEY,
    year            integer NOT NULL,
    month           integer NOT NULL CHECK (month BETWEEN 1 AND 12),
    draft           boolean NOT NULL,
    format          varchar(20) NOT NULL,
    sha256          char(64) NOT NULL,
    rows            integer NOT NULL,
    total           numeric(15,2) NOT NULL,
    exported_by     varchar(64) NOT NULL DEFAULT session_user,
    exported_at     timestamp NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS accrual_export_month_idx
    ON accounts_dep.accrual_export (year, month);

CREATE OR REPLACE FUNCTION accounts_dep.accrual_export_stamp()
RETURNS trigger LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    NEW.exported_by := session_user;
    NEW.exported_at := now();
    RETURN NEW;
END
$$;
DROP TRIGGER IF EXISTS accrual_export_stamp ON accounts_dep.accrual_export;
CREATE TRIGGER accrual_export_stamp BEFORE INSERT OR UPDATE ON accounts_dep.accrual_export
    FOR EACH ROW EXECUTE FUNCTION accounts_dep.accrual_export_stamp();

-- Both tables are written to the history where the database keeps one.
DO $$
BEGIN
    IF to_regprocedure('accounts_dep.log_change()') IS NOT NULL THEN
        DROP TRIGGER IF EXISTS accrual_kind_history ON accounts_dep.accrual_kind;
        CREATE TRIGGER accrual_kind_history AFTER INSERT OR UPDATE OR DELETE
            ON accounts_dep.accrual_kind
            FOR EACH ROW EXECUTE FUNCTION accounts_dep.log_change('kind', '', '');
        DROP TRIGGER IF EXISTS accrual_export_history ON accounts_dep.accrual_export;
        CREATE TRIGGER accrual_export_history AFTER INSERT OR UPDATE OR DELETE
            ON accounts_dep.accrual_export
            FOR EACH ROW EXECUTE FUNCTION accounts_dep.log_change('id', '', '');
    END IF;
END
$$;

