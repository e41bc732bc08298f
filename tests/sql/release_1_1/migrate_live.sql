-- Tabel: live screens on a site database built before them.
--
-- Adds the triggers that tell every workstation about committed changes of the
-- journal, the hourly entries, the timesheet and the prices. Safe to run again:
--     psql -v ON_ERROR_STOP=1 -d DBNAME -f db/migrate_live.sql
-- The program works without them; its screens then change only when read again.

SET client_min_messages = warning;

BEGIN;

-- live:begin
-- Every workstation listens on the channel tabel_live and reads again what it
-- shows when a committed change touches it. One notification per statement and
-- key, never per row: a month rebuild (one delete and one insert of thousands
-- of timesheet rows) sends one. PostgreSQL folds identical notifications of one
-- transaction into one. Payloads:
--     smena|YYYY-MM-DD|SHIFT    journal rows of a date and shift
--     fatigue|YYYY-MM-DD        hourly entries of a date
--     h_tabel|YYYY-MM           timesheet rows of a month
--     norm                      prices (norms and operations)
-- Written by the triggers, so that changes made by other programs count too.
-- Safe to run again on a database that has them (db/migrate_live.sql).

CREATE OR REPLACE FUNCTION accounts_dep.tabel_live_smena() RETURNS trigger
LANGUAGE plpgsql AS $fn$
DECLARE
    k text;
BEGIN
    IF TG_OP <> 'DELETE' THEN
        FOR k IN SELECT DISTINCT 'smena|' || coalesce(to_char(n.data, 'YYYY-MM-DD'), '')
                                 || '|' || coalesce(n.smena::text, '')
                 FROM live_new n LOOP
            PERFORM pg_notify('tabel_live', k);
        END LOOP;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        FOR k IN SELECT DISTINCT 'smena|' || coalesce(to_char(o.data, 'YYYY-MM-DD'), '')
                                 || '|' || coalesce(o.smena::text, '')
                 FROM live_old o LOOP
            PERFORM pg_notify('tabel_live', k);
        END LOOP;
    END IF;
    RETURN NULL;
END
$fn$;

CREATE OR REPLACE FUNCTION accounts_dep.tabel_live_fatigue() RETURNS trigger
LANGUAGE plpgsql AS $fn$
DECLARE
    k text;
BEGIN
    IF TG_OP <> 'DELETE' THEN
        FOR k IN SELECT DISTINCT 'fatigue|' || coalesce(to_char(n.d_date, 'YYYY-MM-DD'), '')
                 FROM live_new n LOOP
            PERFORM pg_notify('tabel_live', k);
        END LOOP;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        FOR k IN SELECT DISTINCT 'fatigue|' || coalesce(to_char(o.d_date, 'YYYY-MM-DD'), '')
                 FROM live_old o LOOP
            PERFORM pg_notify('tabel_live', k);
        END LOOP;
    END IF;
    RETURN NULL;
END
$fn$;

CREATE OR REPLACE FUNCTION accounts_dep.tabel_live_h_tabel() RETURNS trigger
LANGUAGE plpgsql AS $fn$
DECLARE
    k text;
BEGIN
    IF TG_OP <> 'DELETE' THEN
        FOR k IN SELECT DISTINCT 'h_tabel|' || coalesce(to_char(n.year, 'FM0000'), '')
                                 || '-' || coalesce(to_char(n.month, 'FM00'), '')
                 FROM live_new n LOOP
            PERFORM pg_notify('tabel_live', k);
        END LOOP;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        FOR k IN SELECT DISTINCT 'h_tabel|' || coalesce(to_char(o.year, 'FM0000'), '')
                                 || '-' || coalesce(to_char(o.month, 'FM00'), '')
                 FROM live_old o LOOP
            PERFORM pg_notify('tabel_live', k);
        END LOOP;
    END IF;
    RETURN NULL;
END
$fn$;

CREATE OR REPLACE FUNCTION accounts_dep.tabel_live_norm() RETURNS trigger
LANGUAGE plpgsql AS $fn$
BEGIN
    PERFORM pg_notify('tabel_live', 'norm');
    RETURN NULL;
END
$fn$;

-- A trigger with transition tables serves one event, hence three per table.
DO $do$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['smena', 'fatigue', 'h_tabel'] LOOP
        EXECUTE format('DROP TRIGGER IF EXISTS tabel_live_ins ON accounts_dep.%I', t);
        EXECUTE format('DROP TRIGGER IF EXISTS tabel_live_upd ON accounts_dep.%I', t);
        EXECUTE format('DROP TRIGGER IF EXISTS tabel_live_del ON accounts_dep.%I', t);
        EXECUTE format('CREATE TRIGGER tabel_live_ins AFTER INSERT ON accounts_dep.%I '
                       'REFERENCING NEW TABLE AS live_new FOR EACH STATEMENT '
                       'EXECUTE FUNCTION accounts_dep.%I()', t, 'tabel_live_' || t);
        EXECUTE format('CREATE TRIGGER tabel_live_upd AFTER UPDATE ON accounts_dep.%I '
                       'REFERENCING OLD TABLE AS live_old NEW TABLE AS live_new '
                       'FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.%I()',
                       t, 'tabel_live_' || t);
        EXECUTE format('CREATE TRIGGER tabel_live_del AFTER DELETE ON accounts_dep.%I '
                       'REFERENCING OLD TABLE AS live_old FOR EACH STATEMENT '
                       'EXECUTE FUNCTION accounts_dep.%I()', t, 'tabel_live_' || t);
    END LOOP;
    FOREACH t IN ARRAY ARRAY['norm', 'oper'] LOOP
        EXECUTE format('DROP TRIGGER IF EXISTS tabel_live_norm ON accounts_dep.%I', t);
        EXECUTE format('CREATE TRIGGER tabel_live_norm AFTER INSERT OR UPDATE OR DELETE '
                       'OR TRUNCATE ON accounts_dep.%I FOR EACH STATEMENT '
                       'EXECUTE FUNCTION accounts_dep.tabel_live_norm()', t);
    END LOOP;
END
$do$;
-- live:end

COMMIT;
