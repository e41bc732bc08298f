-- Tabel: closed months and the history of changes.
--
-- Brings a site database up to date; harmless to run again (everything is created only when
-- missing, functions and triggers are replaced):
--     psql -v ON_ERROR_STOP=1 -d DBNAME -f db/migrate_history.sql
--
-- A closed month refuses, in the database itself, every change of the journal
-- (accounts_dep.smena), of the hourly entries (accounts_dep.fatigue) and of the hours
-- timesheet (accounts_dep.h_tabel) that touches it, whoever makes the change. The refusal
-- carries SQLSTATE TBC01 and the text the workstations show.
--
-- Closing a month first lists what is unfinished in it (accounts_dep.month_findings); the
-- findings at the moment of closing are kept with the closing (closed_month.findings), and the
-- reason given for opening a closed month again is kept in the history (change_log.reason).
--
-- The history: every insert, update and delete of the journal, the hourly entries, prices and
-- norms, operations, operation types, workers, products and groups, and every closing and
-- opening of a month, is written to accounts_dep.change_log with the time, the workstation's
-- role and host (the program names itself with the settings tabel.role and tabel.host) and the
-- row's values before and after.

SET client_encoding = 'UTF8';
SET client_min_messages = warning;

BEGIN;

-- Months whose records may no longer change.
CREATE TABLE IF NOT EXISTS accounts_dep.closed_month (
    year            integer NOT NULL,
    month           integer NOT NULL CHECK (month BETWEEN 1 AND 12),
    closed_at       timestamp NOT NULL DEFAULT now(),
    closed_by       varchar(254),
    PRIMARY KEY (year, month)
);
-- What was unfinished in the month when it was closed: {"finding": count, ...}, only the
-- findings with a count; {} for a clean month.
ALTER TABLE accounts_dep.closed_month ADD COLUMN IF NOT EXISTS findings jsonb;

-- One change of one row: I insert, U update, D delete. before/after hold the row's columns.
-- workers and products name the workers and products the row referred to before and after,
-- for the change log's filters.
CREATE TABLE IF NOT EXISTS accounts_dep.change_log (
    id              bigserial PRIMARY KEY,
    changed_at      timestamp NOT NULL DEFAULT now(),
    who_role        varchar(64),
    who_host        varchar(254),
    db_user         varchar(64) NOT NULL DEFAULT current_user,
    table_name      varchar(64) NOT NULL,
    row_key         varchar(64),
    action          char(1) NOT NULL CHECK (action IN ('I', 'U', 'D')),
    before          jsonb,
    after           jsonb,
    workers         bigint[],
    products        bigint[]
);
-- Why the change was made, where the program asks (opening a closed month again).
ALTER TABLE accounts_dep.change_log ADD COLUMN IF NOT EXISTS reason text;
CREATE INDEX IF NOT EXISTS change_log_row_idx
    ON accounts_dep.change_log (table_name, row_key, id);
CREATE INDEX IF NOT EXISTS change_log_changed_at_idx ON accounts_dep.change_log (changed_at);

-- Who may, asked on the server. Where db/roles.sql has not been run on this database (its tables
-- do not belong to tabel_owner; roles themselves are shared by every database of the server),
-- everybody may, the shared user as the program always worked; where it has, the session's login
-- must hold the role (a superuser holds every role).
-- Written in PL/pgSQL, whose statements' plans are kept for the session.
CREATE OR REPLACE FUNCTION accounts_dep.tabel_roles_held()
RETURNS boolean LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    RETURN coalesce((SELECT c.relowner = r.oid
                     FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace, pg_roles r
                     WHERE n.nspname = 'accounts_dep' AND c.relname = 'smena'
                       AND r.rolname = 'tabel_owner'), false);
END
$$;

CREATE OR REPLACE FUNCTION accounts_dep.tabel_holds(role_name text)
RETURNS boolean LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT accounts_dep.tabel_roles_held() THEN
        RETURN true;
    END IF;
    RETURN pg_has_role(session_user, role_name, 'MEMBER');
END
$$;

-- The role named in the history of a change. The workstation names its role (tabel.role);
-- where roles are held by the server, that name is believed only when the session's login holds
-- the role, and otherwise the roles the login holds are named.
CREATE OR REPLACE FUNCTION accounts_dep.tabel_who_role()
RETURNS text LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    claimed text := nullif(current_setting('tabel.role', true), '');
    held_here boolean;
    super boolean;
    named text;
    held text;
BEGIN
    -- One look-up per change: this database holds the roles, the login is a superuser, the
    -- claimed role when the login holds it, and every role the login holds.
    SELECT coalesce((SELECT c.relowner = o.oid
                     FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace, pg_roles o
                     WHERE n.nspname = 'accounts_dep' AND c.relname = 'smena'
                       AND o.rolname = 'tabel_owner'), false),
           (SELECT u.rolsuper FROM pg_roles u WHERE u.rolname = session_user),
           max(r.caption) FILTER (WHERE r.caption = claimed),
           string_agg(r.caption, ', ' ORDER BY r.ord)
      INTO held_here, super, named, held
      FROM (VALUES (1, 'Офис', 'tabel_office'), (2, 'Мастер', 'tabel_foreman'),
                   (3, 'Кладовщик', 'tabel_storekeeper'), (4, 'Служба', 'tabel_service'))
           AS r(ord, caption, role_name)
      JOIN pg_roles g ON g.rolname = r.role_name
     WHERE pg_has_role(session_user, g.oid, 'MEMBER');
    IF NOT held_here OR coalesce(super, false) THEN
        RETURN claimed;
    END IF;
    RETURN coalesce(named, held);
END
$$;


-- The refusal of a change to a closed month (nothing when the month is open).
CREATE OR REPLACE FUNCTION accounts_dep.refuse_closed_month(y integer, m integer)
RETURNS void LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF y IS NOT NULL AND m IS NOT NULL AND EXISTS (
           SELECT 1 FROM accounts_dep.closed_month c WHERE c.year = y AND c.month = m) THEN
        RAISE EXCEPTION USING ERRCODE = 'TBC01',
            MESSAGE = format('Месяц %s.%s закрыт. Изменения запрещены.',
                             lpad(m::text, 2, '0'), y);
    END IF;
END
$$;

-- Journal rows: the month of the row's date, before and after the change.
CREATE OR REPLACE FUNCTION accounts_dep.smena_closed_check()
RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        PERFORM accounts_dep.refuse_closed_month(extract(year FROM OLD.data)::integer,
                                                 extract(month FROM OLD.data)::integer);
    END IF;
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    IF TG_OP = 'INSERT' OR NEW.data IS DISTINCT FROM OLD.data THEN
        PERFORM accounts_dep.refuse_closed_month(extract(year FROM NEW.data)::integer,
                                                 extract(month FROM NEW.data)::integer);
    END IF;
    RETURN NEW;
END
$$;

-- Hourly entries: the month of the entry's date and the month its month and year columns name
-- (the same month, by the constraint below, in every row written since it came).
CREATE OR REPLACE FUNCTION accounts_dep.fatigue_closed_check()
RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        PERFORM accounts_dep.refuse_closed_month(extract(year FROM OLD.d_date)::integer,
                                                 extract(month FROM OLD.d_date)::integer);
        PERFORM accounts_dep.refuse_closed_month(OLD.i_year, OLD.i_mnth);
    END IF;
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    PERFORM accounts_dep.refuse_closed_month(extract(year FROM NEW.d_date)::integer,
                                             extract(month FROM NEW.d_date)::integer);
    PERFORM accounts_dep.refuse_closed_month(NEW.i_year, NEW.i_mnth);
    RETURN NEW;
END
$$;

-- An hourly entry's month and year are its date's (the timesheets and the average rate select
-- entries by them, the closed months by the date): a row whose columns name another month than
-- its date is refused. Added without looking at the rows a site already holds, then checked
-- over them: where an old row disagrees, the constraint still holds for every row written from
-- now on, and the old rows stay as they are until they are put right.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint
                   WHERE conrelid = 'accounts_dep.fatigue'::regclass
                     AND conname = 'fatigue_month_of_date') THEN
        ALTER TABLE accounts_dep.fatigue ADD CONSTRAINT fatigue_month_of_date
            CHECK (d_date IS NULL
                   OR ((i_mnth IS NULL OR i_mnth = extract(month FROM d_date))
                       AND (i_year IS NULL OR i_year = extract(year FROM d_date))))
            NOT VALID;
    END IF;
    BEGIN
        ALTER TABLE accounts_dep.fatigue VALIDATE CONSTRAINT fatigue_month_of_date;
    EXCEPTION WHEN check_violation THEN
        RAISE WARNING 'accounts_dep.fatigue holds entries whose month and year are not their '
                      'date''s; the rule holds for new and changed entries only';
    END;
END
$$;

-- Timesheet rows: checked once per statement over the rows it wrote or removed, so that a
-- month rebuild (a delete and an insert of the whole month) pays one look-up, not one per row.
CREATE OR REPLACE FUNCTION accounts_dep.h_tabel_closed_new()
RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    y integer;
    m integer;
BEGIN
    SELECT c.year, c.month INTO y, m
    FROM accounts_dep.closed_month c
    WHERE EXISTS (SELECT 1 FROM h_tabel_new n WHERE n.year = c.year AND n.month = c.month)
    LIMIT 1;
    PERFORM accounts_dep.refuse_closed_month(y, m);
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION accounts_dep.h_tabel_closed_old()
RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    y integer;
    m integer;
BEGIN
    SELECT c.year, c.month INTO y, m
    FROM accounts_dep.closed_month c
    WHERE EXISTS (SELECT 1 FROM h_tabel_old o WHERE o.year = c.year AND o.month = c.month)
    LIMIT 1;
    PERFORM accounts_dep.refuse_closed_month(y, m);
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS smena_closed_month ON accounts_dep.smena;
CREATE TRIGGER smena_closed_month BEFORE INSERT OR UPDATE OR DELETE ON accounts_dep.smena
    FOR EACH ROW EXECUTE FUNCTION accounts_dep.smena_closed_check();

DROP TRIGGER IF EXISTS fatigue_closed_month ON accounts_dep.fatigue;
CREATE TRIGGER fatigue_closed_month BEFORE INSERT OR UPDATE OR DELETE ON accounts_dep.fatigue
    FOR EACH ROW EXECUTE FUNCTION accounts_dep.fatigue_closed_check();

DROP TRIGGER IF EXISTS h_tabel_closed_ins ON accounts_dep.h_tabel;
CREATE TRIGGER h_tabel_closed_ins AFTER INSERT ON accounts_dep.h_tabel
    REFERENCING NEW TABLE AS h_tabel_new
    FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.h_tabel_closed_new();
DROP TRIGGER IF EXISTS h_tabel_closed_upd_new ON accounts_dep.h_tabel;
CREATE TRIGGER h_tabel_closed_upd_new AFTER UPDATE ON accounts_dep.h_tabel
    REFERENCING NEW TABLE AS h_tabel_new
    FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.h_tabel_closed_new();
DROP TRIGGER IF EXISTS h_tabel_closed_upd_old ON accounts_dep.h_tabel;
CREATE TRIGGER h_tabel_closed_upd_old AFTER UPDATE ON accounts_dep.h_tabel
    REFERENCING OLD TABLE AS h_tabel_old
    FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.h_tabel_closed_old();
DROP TRIGGER IF EXISTS h_tabel_closed_del ON accounts_dep.h_tabel;
CREATE TRIGGER h_tabel_closed_del AFTER DELETE ON accounts_dep.h_tabel
    REFERENCING OLD TABLE AS h_tabel_old
    FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.h_tabel_closed_old();

-- The history row of one change. Arguments: the key column, the worker column and the product
-- column of the table ('' where it has none). An update that changes nothing is not written.
-- It runs with its owner's rights: nobody else writes the history, and who made the change is
-- the session's login, read here, never a value the workstation sets.
CREATE OR REPLACE FUNCTION accounts_dep.log_change()
RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    b jsonb;
    a jsonb;
    r jsonb;
    k text;
    ws bigint[];
    ps bigint[];
BEGIN
    IF TG_OP <> 'INSERT' THEN
        b := to_jsonb(OLD);
    END IF;
    IF TG_OP <> 'DELETE' THEN
        a := to_jsonb(NEW);
    END IF;
    IF TG_OP = 'UPDATE' AND a = b THEN
        RETURN NULL;
    END IF;
    r := coalesce(a, b);
    IF TG_TABLE_NAME = 'closed_month' THEN
        k := lpad(r ->> 'month', 2, '0') || '.' || (r ->> 'year');
    ELSE
        k := r ->> TG_ARGV[0];
    END IF;
    IF TG_ARGV[1] <> '' THEN
        ws := ARRAY(SELECT DISTINCT v::numeric::bigint
                    FROM unnest(ARRAY[b ->> TG_ARGV[1], a ->> TG_ARGV[1]]) v
                    WHERE v IS NOT NULL);
    END IF;
    IF TG_ARGV[2] <> '' THEN
        ps := ARRAY(SELECT DISTINCT v::numeric::bigint
                    FROM unnest(ARRAY[b ->> TG_ARGV[2], a ->> TG_ARGV[2]]) v
                    WHERE v IS NOT NULL);
    END IF;
    INSERT INTO accounts_dep.change_log
           (who_role, who_host, db_user, table_name, row_key, action, before, after, workers,
            products, reason)
    VALUES (accounts_dep.tabel_who_role(),
            coalesce(nullif(current_setting('tabel.host', true), ''),
                     nullif(current_setting('application_name'), ''),
                     host(inet_client_addr())),
            session_user,
            TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME, k, left(TG_OP, 1), b, a, ws, ps,
            nullif(current_setting('tabel.reason', true), ''));
    RETURN NULL;
END
$$;

-- What is unfinished in a month, one row per record or cell found, in one statement:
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
-- Rows name the journal row (journal_id), the entry (entry_id), or the worker with the cell's
-- key and day and both values (in_timesheet, in_records), or the worker's hours and money.
-- Where db/migrate_timesheet_law.sql has been run (absences are kept), the checklist is the
-- one it extends with the days without hours or absence, and is left as it is.
DO $migrate$
BEGIN
IF to_regclass('accounts_dep.absence') IS NOT NULL THEN
    RETURN;
END IF;
EXECUTE $f$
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
$$;
$f$;
-- The checklist of a month: every finding with its count (0 when there is nothing to do), in
-- the order the closing dialog lists them.
EXECUTE $f$
CREATE OR REPLACE FUNCTION accounts_dep.month_findings(y integer, m integer)
RETURNS TABLE (code text, cnt bigint)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
SELECT c.code, count(r.code)
FROM unnest(ARRAY['unconfirmed', 'timesheet', 'zero_price', 'no_hours', 'bad_entries',
                  'open_lists', 'hours_no_pay', 'pay_no_hours']) WITH ORDINALITY AS c(code, ord)
LEFT JOIN accounts_dep.month_findings_rows(y, m) r ON r.code = c.code
GROUP BY c.code, c.ord
ORDER BY c.ord
$$;
$f$;
END
$migrate$;

-- The month's records as they stand, in one text that any change of them changes: its journal
-- rows, its hourly entries (by date or by their month columns), its timesheet rows and the
-- operators' open working lists. The closing compares what the user checked with it.
CREATE OR REPLACE FUNCTION accounts_dep.month_fingerprint(y integer, m integer)
RETURNS text
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    d1 date := make_date(y, m, 1);
    d2 date := (make_date(y, m, 1) + interval '1 month')::date;
    records text;
    absences text := '';
BEGIN
    SELECT concat_ws('|',
        (SELECT count(*) || ':' || coalesce(md5(string_agg(s::text, ',' ORDER BY s.id)), '')
         FROM accounts_dep.smena s WHERE s.data >= d1 AND s.data < d2),
        (SELECT count(*) || ':' || coalesce(md5(string_agg(e::text, ',' ORDER BY e.id)), '')
         FROM accounts_dep.fatigue e
         WHERE (e.d_date >= d1 AND e.d_date < d2) OR (e.i_year = y AND e.i_mnth = m)),
        (SELECT count(*) || ':' || coalesce(md5(string_agg(h::text, ',' ORDER BY h.id)), '')
         FROM accounts_dep.h_tabel h WHERE h.year = y AND h.month = m),
        (SELECT count(*) || ':' || coalesce(md5(string_agg(t::text, ',' ORDER BY t.id)), '')
         FROM accounts_dep.painting_temp t))
      INTO records;
    -- The month's absences count too where the database keeps them
    -- (db/migrate_timesheet_law.sql): a day marked or cleared changes what closing finds.
    IF to_regclass('accounts_dep.absence') IS NOT NULL THEN
        EXECUTE $q$SELECT count(*) || ':' || coalesce(md5(string_agg(a::text, ',' ORDER BY a.id)), '')
                   FROM accounts_dep.absence a WHERE a.d_date >= $1 AND a.d_date < $2$q$
           INTO absences USING d1, d2;
    END IF;
    RETURN md5(concat_ws('|', records, absences));
END
$$;

-- Closing and opening a month: the only way to write accounts_dep.closed_month once roles are
-- held by the server (db/roles.sql). Closing belongs to the office and service roles, opening to
-- the service role. Who closed is the session's login (the role name given by the workstation
-- where no roles are held).
-- Closing keeps the month's findings of that moment with the closing. seen: the findings the
-- user was shown and agreed to close with ({} for none) and, under "records", the month's
-- fingerprint read with them; when the month's records changed since (their fingerprint, or
-- where none was given the findings, are not the same any more), closing is refused and
-- nothing written (null: not compared).
DROP FUNCTION IF EXISTS accounts_dep.close_month(integer, integer, text);
CREATE OR REPLACE FUNCTION accounts_dep.close_month(y integer, m integer, by_role text,
                                                    seen jsonb)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    findings_now jsonb;
BEGIN
    IF NOT (accounts_dep.tabel_holds('tabel_office')
            OR accounts_dep.tabel_holds('tabel_service')) THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
            MESSAGE = 'Закрывать месяц может только роль «Офис» или «Служба».';
    END IF;
    IF y IS NULL OR m IS NULL OR m NOT BETWEEN 1 AND 12 OR y NOT BETWEEN 1900 AND 9999 THEN
        RAISE EXCEPTION USING ERRCODE = 'TBC02', MESSAGE = 'Укажите месяц и год.';
    END IF;
    IF EXISTS (SELECT 1 FROM accounts_dep.closed_month c WHERE c.year = y AND c.month = m) THEN
        RAISE EXCEPTION USING ERRCODE = 'TBC02',
            MESSAGE = format('Месяц %s.%s уже закрыт.', lpad(m::text, 2, '0'), y);
    END IF;
    SELECT coalesce(jsonb_object_agg(f.code, f.cnt), '{}'::jsonb) INTO findings_now
    FROM accounts_dep.month_findings(y, m) f WHERE f.cnt > 0;
    IF seen IS NOT NULL AND ((seen - 'records') <> findings_now
                             OR (seen ? 'records' AND seen ->> 'records'
                                 IS DISTINCT FROM accounts_dep.month_fingerprint(y, m))) THEN
        RAISE EXCEPTION USING ERRCODE = 'TBC03',
            MESSAGE = format('Записи месяца %s.%s изменились после проверки. Проверьте месяц '
                             'снова.', lpad(m::text, 2, '0'), y);
    END IF;
    INSERT INTO accounts_dep.closed_month (year, month, closed_by, findings)
    VALUES (y, m, CASE WHEN NOT accounts_dep.tabel_roles_held()
                       THEN coalesce(nullif(by_role, ''), session_user::text)
                       ELSE session_user::text END, findings_now);
END
$$;

-- Opening needs a reason; it is kept in the history of the closing's removal.
DROP FUNCTION IF EXISTS accounts_dep.open_month(integer, integer);
CREATE OR REPLACE FUNCTION accounts_dep.open_month(y integer, m integer, reason text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    removed integer;
BEGIN
    IF NOT accounts_dep.tabel_holds('tabel_service') THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
            MESSAGE = 'Открывать месяц может только роль «Служба».';
    END IF;
    IF y IS NULL OR m IS NULL OR m NOT BETWEEN 1 AND 12 OR y NOT BETWEEN 1900 AND 9999 THEN
        RAISE EXCEPTION USING ERRCODE = 'TBC02', MESSAGE = 'Укажите месяц и год.';
    END IF;
    IF coalesce(btrim(reason), '') = '' THEN
        RAISE EXCEPTION USING ERRCODE = 'TBC02', MESSAGE = 'Укажите причину открытия месяца.';
    END IF;
    PERFORM set_config('tabel.reason', btrim(reason), true);
    DELETE FROM accounts_dep.closed_month c WHERE c.year = y AND c.month = m;
    GET DIAGNOSTICS removed = ROW_COUNT;
    PERFORM set_config('tabel.reason', '', true);
    IF removed = 0 THEN
        RAISE EXCEPTION USING ERRCODE = 'TBC02',
            MESSAGE = format('Месяц %s.%s не закрыт.', lpad(m::text, 2, '0'), y);
    END IF;
END
$$;

-- The version row (accounts_dep.ver): the stamp of the newest build that connected. Where roles
-- are held by the server nobody writes it directly: a workstation moves it forward through
-- version_stamp, and the service role alone sets it back, through version_set_back, with a
-- reason kept in the history. A stamp is a date YYYYMMDD and the seconds since midnight of a
-- build: one that is no moment, or a moment still to come on the server's clock, is no build's.
-- Build machines and the server may keep the time of different zones: "to come" counts from
-- the furthest zone ahead (UTC+14).
CREATE OR REPLACE FUNCTION accounts_dep.version_check_stamp(stamp_date integer,
                                                            stamp_time integer)
RETURNS void LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    moment timestamp;
BEGIN
    BEGIN
        IF stamp_time BETWEEN 0 AND 86399 AND stamp_date BETWEEN 19000101 AND 99991231 THEN
            moment := make_timestamp(stamp_date / 10000, stamp_date / 100 % 100,
                                     stamp_date % 100, 0, 0, 0) + make_interval(secs => stamp_time);
        END IF;
    EXCEPTION WHEN data_exception THEN
        moment := NULL;
    END;
    IF moment IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'TBV01',
            MESSAGE = format('Отметка сборки %s.%s не является датой и временем.',
                             coalesce(stamp_date::text, '—'), coalesce(stamp_time::text, '—'));
    END IF;
    IF moment > (now() AT TIME ZONE 'UTC') + interval '14 hours' THEN
        RAISE EXCEPTION USING ERRCODE = 'TBV01',
            MESSAGE = format('Отметка сборки %s.%s позже часов сервера базы данных.',
                             stamp_date, stamp_time);
    END IF;
END
$$;

-- Moves the stamp forward to a newer build (an empty table gets its first row); an older or
-- equal build writes nothing. Two workstations stamping at once take turns.
CREATE OR REPLACE FUNCTION accounts_dep.version_stamp(stamp_date integer, stamp_time integer)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    stored record;
BEGIN
    IF NOT (accounts_dep.tabel_holds('tabel_office') OR accounts_dep.tabel_holds('tabel_foreman')
            OR accounts_dep.tabel_holds('tabel_storekeeper')
            OR accounts_dep.tabel_holds('tabel_service')) THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
            MESSAGE = 'Отметку версии пишет только программа одной из ролей.';
    END IF;
    PERFORM accounts_dep.version_check_stamp(stamp_date, stamp_time);
    LOCK TABLE accounts_dep.ver IN SHARE ROW EXCLUSIVE MODE;
    SELECT v.ctid AS row_id, coalesce(v.d, 0) AS d, coalesce(v.t, 0) AS t INTO stored
    FROM accounts_dep.ver v LIMIT 1;
    IF NOT FOUND THEN
        INSERT INTO accounts_dep.ver (d, t) VALUES (stamp_date, stamp_time);
    ELSIF (stored.d, stored.t) < (stamp_date, stamp_time) THEN
        UPDATE accounts_dep.ver v SET d = stamp_date, t = stamp_time WHERE v.ctid = stored.row_id;
    END IF;
END
$$;

-- Sets the stamp back to an earlier build (a stamp put too far ahead keeps every workstation
-- out); the reason is kept in the history with the stamps before and after.
CREATE OR REPLACE FUNCTION accounts_dep.version_set_back(stamp_date integer, stamp_time integer,
                                                         reason text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    stored record;
    after_row jsonb;
BEGIN
    IF NOT accounts_dep.tabel_holds('tabel_service') THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
            MESSAGE = 'Возвращать отметку версии может только роль «Служба».';
    END IF;
    IF coalesce(btrim(reason), '') = '' THEN
        RAISE EXCEPTION USING ERRCODE = 'TBV01', MESSAGE = 'Укажите причину.';
    END IF;
    PERFORM accounts_dep.version_check_stamp(stamp_date, stamp_time);
    LOCK TABLE accounts_dep.ver IN SHARE ROW EXCLUSIVE MODE;
    SELECT v.ctid AS row_id, coalesce(v.d, 0) AS d, coalesce(v.t, 0) AS t, to_jsonb(v) AS img
    INTO stored FROM accounts_dep.ver v LIMIT 1;
    IF NOT FOUND OR (stored.d, stored.t) <= (stamp_date, stamp_time) THEN
        RAISE EXCEPTION USING ERRCODE = 'TBV01',
            MESSAGE = format('Отметка версии %s.%s не позже указанной: возвращать нечего.',
                             stored.d, stored.t);
    END IF;
    UPDATE accounts_dep.ver v SET d = stamp_date, t = stamp_time WHERE v.ctid = stored.row_id
    RETURNING to_jsonb(v) INTO after_row;
    INSERT INTO accounts_dep.change_log
           (who_role, who_host, db_user, table_name, row_key, action, before, after, reason)
    VALUES (accounts_dep.tabel_who_role(),
            coalesce(nullif(current_setting('tabel.host', true), ''),
                     nullif(current_setting('application_name'), ''),
                     host(inet_client_addr())),
            session_user, 'accounts_dep.ver', 'ver', 'U', stored.img, after_row, btrim(reason));
END
$$;

DO $$
DECLARE
    t record;
BEGIN
    FOR t IN SELECT * FROM (VALUES
            ('accounts_dep', 'smena', 'id', 'w_id', 'i_id'),
            ('accounts_dep', 'fatigue', 'id', 'id_p', ''),
            ('accounts_dep', 'norm', 'id', '', ''),
            ('accounts_dep', 'oper', 'id', '', 'i_id'),
            ('accounts_dep', 'person', 'id', 'id', ''),
            ('accounts_dep', 'vid_oper', 'id', '', ''),
            ('cmn_gds_and_srv', 'gds_and_srv', 'id', '', 'id'),
            ('cmn_classifier', 'item', 'id', '', ''),
            ('accounts_dep', 'closed_month', '', '', ''))
            AS v(sch, tab, key_col, worker_col, product_col)
    LOOP
        EXECUTE format('DROP TRIGGER IF EXISTS %I ON %I.%I',
                       t.tab || '_history', t.sch, t.tab);
        EXECUTE format('CREATE TRIGGER %I AFTER INSERT OR UPDATE OR DELETE ON %I.%I '
                       'FOR EACH ROW EXECUTE FUNCTION accounts_dep.log_change(%L, %L, %L)',
                       t.tab || '_history', t.sch, t.tab,
                       t.key_col, t.worker_col, t.product_col);
    END LOOP;
END
$$;

COMMIT;
