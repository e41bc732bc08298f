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

-- Hourly entries: the month of the entry's date (its month and year columns without one).
CREATE OR REPLACE FUNCTION accounts_dep.fatigue_closed_check()
RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        PERFORM accounts_dep.refuse_closed_month(
            coalesce(extract(year FROM OLD.d_date)::integer, OLD.i_year),
            coalesce(extract(month FROM OLD.d_date)::integer, OLD.i_mnth));
    END IF;
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    PERFORM accounts_dep.refuse_closed_month(
        coalesce(extract(year FROM NEW.d_date)::integer, NEW.i_year),
        coalesce(extract(month FROM NEW.d_date)::integer, NEW.i_mnth));
    RETURN NEW;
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
            products)
    VALUES (accounts_dep.tabel_who_role(),
            coalesce(nullif(current_setting('tabel.host', true), ''),
                     nullif(current_setting('application_name'), ''),
                     host(inet_client_addr())),
            session_user,
            TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME, k, left(TG_OP, 1), b, a, ws, ps);
    RETURN NULL;
END
$$;

-- Closing and opening a month: the only way to write accounts_dep.closed_month once roles are
-- held by the server (db/roles.sql). Closing belongs to the office and service roles, opening to
-- the service role. Who closed is the session's login (the role name given by the workstation
-- where no roles are held).
CREATE OR REPLACE FUNCTION accounts_dep.close_month(y integer, m integer, by_role text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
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
    INSERT INTO accounts_dep.closed_month (year, month, closed_by)
    VALUES (y, m, CASE WHEN NOT accounts_dep.tabel_roles_held()
                       THEN coalesce(nullif(by_role, ''), session_user::text)
                       ELSE session_user::text END);
END
$$;

CREATE OR REPLACE FUNCTION accounts_dep.open_month(y integer, m integer)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT accounts_dep.tabel_holds('tabel_service') THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
            MESSAGE = 'Открывать месяц может только роль «Служба».';
    END IF;
    IF y IS NULL OR m IS NULL OR m NOT BETWEEN 1 AND 12 OR y NOT BETWEEN 1900 AND 9999 THEN
        RAISE EXCEPTION USING ERRCODE = 'TBC02', MESSAGE = 'Укажите месяц и год.';
    END IF;
    DELETE FROM accounts_dep.closed_month c WHERE c.year = y AND c.month = m;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = 'TBC02',
            MESSAGE = format('Месяц %s.%s не закрыт.', lpad(m::text, 2, '0'), y);
    END IF;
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
