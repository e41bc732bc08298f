-- Tabel: rights held by the database server.
--
-- Turns a database built from schema.sql (a new one or a site's) into one where every person
-- logs in with a login of his own and the server refuses what his role may not do. Run by
-- "tabel db init" and "tabel db upgrade" as a superuser after the migrations, whose tables and
-- functions it names (new ones belong to the owner too); every run puts the rights back to
-- what is written here.
--
-- Roles (cluster-wide, none of them can log in):
--     tabel_owner        owns the program's tables, views, functions and triggers
--     tabel_admin        owns the functions that manage person logins (CREATEROLE)
--     tabel_office       "Офис"        the login word of the office
--     tabel_foreman      "Мастер"      the foreman's word
--     tabel_storekeeper  "Кладовщик"   the storekeeper's word
--     tabel_service      "Служба"      the service codes
--     tabel_person       every person login made by the program (marks whom it may manage)
--     tabel_worker_page  the worker page's server (tabel serve): reads one signed-in worker's
--                        rows through the views of the schema worker_page, and nothing else
-- Person logins are ordinary logins, members of tabel_person and of one or more of the four
-- roles; none is a superuser, none is a member of the owner. The shared directories of the
-- enterprise (cmn_*, hrms_staffpos, adm_role) are only granted, never taken over.
--
-- Rights of each role, one line per object (read by the tests as well). Letters:
--     S select   I insert   U update (U(col) only that column)   D delete   X execute
-- Nobody gets TRUNCATE, nobody but the owner writes accounts_dep.change_log,
-- accounts_dep.closed_month or accounts_dep.ver: months are closed and opened through the
-- functions below, the version stamp is moved forward and set back through its own, the history
-- is written by its trigger.
--
-- Pay: the journal's and the hourly entries' prices stay readable by every role, because the
-- screens of every role show them for any date or period (the journal's "Итого (р.)", the
-- detailed report by products, the hourly works of a day and the month's average piece rate);
-- the payroll views (pay per worker, day and group) are the office's and the service's.
--
-- Rules on rows that the letters cannot say, enforced by triggers on the server:
--     accounts_dep.smena    a role without "Служба" inserts only unconfirmed rows (ok neither
--                           'ok' nor 'да'); a role with neither "Мастер" nor "Служба" inserts
--                           only the operators' pay records (operations 7780 and 7781).
--     accounts_dep.h_tabel  a role without "Служба" changes the timesheet of one worker per
--                           statement (the day cells of a save); month rebuilds are the
--                           service role's.

SET client_encoding = 'UTF8';
SET client_min_messages = warning;

BEGIN;

DO $$
DECLARE
    r text;
BEGIN
    FOREACH r IN ARRAY ARRAY['tabel_owner', 'tabel_admin', 'tabel_office', 'tabel_foreman',
                             'tabel_storekeeper', 'tabel_service', 'tabel_person',
                             'tabel_worker_page'] LOOP
        IF to_regrole(r) IS NULL THEN
            EXECUTE format('CREATE ROLE %I NOLOGIN', r);
        END IF;
        EXECUTE format('ALTER ROLE %I NOLOGIN NOSUPERUSER NOCREATEDB NOREPLICATION NOBYPASSRLS',
                       r);
    END LOOP;
    ALTER ROLE tabel_admin CREATEROLE;
END
$$;

CREATE TEMP TABLE tabel_rights (
    object      text NOT NULL,
    office      text NOT NULL,
    foreman     text NOT NULL,
    storekeeper text NOT NULL,
    service     text NOT NULL,
    page        text NOT NULL
) ON COMMIT DROP;

-- rights:begin
INSERT INTO tabel_rights VALUES
--   object                                              office  foreman  storekeeper  service  page
    ('accounts_dep.smena',                               'SI',   'SI',    'SIU(ok)',   'SIUD', ''),
    ('accounts_dep.person_temp',                         '',     'SIUD',  '',          'SIUD', ''),
    ('accounts_dep.painting_temp',                       'SIUD', 'SIUD',  'SIUD',      'SIUD', ''),
    ('accounts_dep.fatigue',                             'SIUD', 'SIUD',  'SIUD',      'SIUD', ''),
    ('accounts_dep.h_tabel',                             'SIUD', 'SIUD',  'SIUD',      'SIUD', ''),
    ('accounts_dep.person',                              'S',    'S',     'S',         'SIUD', ''),
    ('accounts_dep.vid_oper',                            'S',    'S',     'S',         'SIUD', ''),
    ('accounts_dep.oper',                                'S',    'S',     'S',         'SIUD', ''),
    ('accounts_dep.norm',                                'S',    'S',     'S',         'SIUD', ''),
    ('accounts_dep.izdel',                               'S',    'S',     'S',         'S', ''),
    ('accounts_dep.v_nom_f',                             'S',    '',      '',          'S', ''),
    ('accounts_dep.v_nom_s',                             'S',    '',      '',          'S', ''),
    ('accounts_dep.ver',                                 'S',    'S',     'S',         'S', ''),
    ('accounts_dep.closed_month',                        'S',    'S',     'S',         'S', ''),
    ('accounts_dep.cal_holiday',                         'S',    'S',     'S',         'SIUD', ''),
    ('accounts_dep.cal_year',                            'S',    'S',     'S',         'SIUD', ''),
    ('accounts_dep.cal_day',                             'S',    'S',     'S',         'SIUD', ''),
    ('accounts_dep.absence_kind',                        'S',    'S',     'S',         'SIUD', ''),
    ('accounts_dep.absence',                             'SIUD', 'S',     'S',         'SIUD', ''),
    ('accounts_dep.change_log',                          'S',    '',      '',          'S', ''),
    ('accounts_dep.accrual_kind',                        'S',    '',      '',          'SU', ''),
    ('accounts_dep.accrual_export',                      'SI',   '',      '',          'SI', ''),
    ('accounts_dep.schema_migration',                    'S',    'S',     'S',         'S', ''),
    ('accounts_dep.schema_trigger',                      'S',    'S',     'S',         'S', ''),
    ('cmn_gds_and_srv.gds_and_srv',                      'S',    'S',     'S',         'SIUD', ''),
    ('cmn_classifier.item',                              'S',    'S',     'S',         'SIUD', ''),
    ('cmn_contractor.person',                            'S',    'S',     'S',         'S', ''),
    ('cmn_department.department',                        'S',    'S',     'S',         'S', ''),
    ('hrms_staffpos.staffpos',                           'S',    'S',     'S',         'S', ''),
    ('adm_role.roles',                                   'S',    'S',     'S',         'S', ''),
    ('accounts_dep.close_month(integer,integer,text,jsonb)', 'X', '',     '',          'X', ''),
    ('accounts_dep.open_month(integer,integer,text)',    '',     '',      '',          'X', ''),
    ('accounts_dep.version_stamp(integer,integer)',      'X',    'X',     'X',         'X', ''),
    ('accounts_dep.version_set_back(integer,integer,text)', '', '',     '',          'X', ''),
    ('accounts_dep.calendar(date,date)',                 'X',    'X',     'X',         'X', ''),
    ('accounts_dep.norm_hours(integer,integer)',         'X',    '',      '',          'X', ''),
    ('accounts_dep.t13_cells(integer,integer)',          'X',    '',      '',          'X', ''),
    ('accounts_dep.month_findings(integer,integer)',     'X',    '',      '',          'X', ''),
    ('accounts_dep.month_findings_rows(integer,integer)', 'X',   '',      '',          'X', ''),
    ('accounts_dep.month_fingerprint(integer,integer)',  'X',    '',      '',          'X', ''),
    ('accounts_dep.admin_create_login(text,text,text[])', '',    '',      '',          'X', ''),
    ('accounts_dep.admin_set_roles(text,text[])',        '',     '',      '',          'X', ''),
    ('accounts_dep.admin_set_password(text,text)',       '',     '',      '',          'X', ''),
    ('accounts_dep.admin_set_active(text,boolean)',      '',     '',      '',          'X', ''),
    ('accounts_dep.worker_pin',                          '',     '',      '',          '',  ''),
    ('accounts_dep.worker_page_session',                 '',     '',      '',          '',  ''),
    ('accounts_dep.worker_pin_set(integer,text)',        'X',    '',      '',          'X', ''),
    ('accounts_dep.worker_pin_is_set(integer)',          'X',    'X',     'X',         'X', ''),
    ('worker_page.sign_in(text,text,boolean)',           '',     '',      '',          '',  'X'),
    ('worker_page.touch(text)',                          '',     '',      '',          '',  'X'),
    ('worker_page.sign_out(text)',                       '',     '',      '',          '',  'X'),
    ('worker_page.me()',                                 '',     '',      '',          '',  'X'),
    ('worker_page.smena',                                '',     '',      '',          '',  'S'),
    ('worker_page.fatigue',                              '',     '',      '',          '',  'S'),
    ('worker_page.h_tabel',                              '',     '',      '',          '',  'S'),
    ('worker_page.absence',                              '',     '',      '',          '',  'S'),
    ('worker_page.person',                               '',     '',      '',          '',  'S'),
    ('worker_page.contractor_person',                    '',     '',      '',          '',  'S'),
    ('worker_page.izdel',                                '',     '',      '',          '',  'S'),
    ('worker_page.gds_and_srv',                          '',     '',      '',          '',  'S'),
    ('worker_page.oper',                                 '',     '',      '',          '',  'S'),
    ('worker_page.norm',                                 '',     '',      '',          '',  'S'),
    ('worker_page.vid_oper',                             '',     '',      '',          '',  'S'),
    ('worker_page.item',                                 '',     '',      '',          '',  'S'),
    ('worker_page.v_nom_s',                              '',     '',      '',          '',  'S'),
    ('worker_page.v_nom_f',                              '',     '',      '',          '',  'S'),
    ('worker_page.absence_kind',                         '',     '',      '',          '',  'S'),
    ('worker_page.closed_month',                         '',     '',      '',          '',  'S');
-- rights:end

-- The program's own tables and views (every one of accounts_dep, a new migration's too): taken
-- over by the owner. Sequences of serial keys follow their tables.
DO $$
DECLARE
    t text;
BEGIN
    FOR t IN SELECT c.relname FROM pg_class c
             WHERE c.relnamespace = 'accounts_dep'::regnamespace
               AND c.relkind IN ('r', 'v', 'm', 'p') LOOP
        EXECUTE format('ALTER TABLE accounts_dep.%I OWNER TO tabel_owner', t);
    END LOOP;
    -- The worker page's views and functions, and their schema.
    IF to_regnamespace('worker_page') IS NOT NULL THEN
        ALTER SCHEMA worker_page OWNER TO tabel_owner;
        FOR t IN SELECT c.relname FROM pg_class c
                 WHERE c.relnamespace = 'worker_page'::regnamespace AND c.relkind = 'v' LOOP
            EXECUTE format('ALTER VIEW worker_page.%I OWNER TO tabel_owner', t);
        END LOOP;
    END IF;
END
$$;

-- The owner's views read the shared directories.
GRANT USAGE ON SCHEMA accounts_dep, cmn_gds_and_srv, cmn_classifier, cmn_contractor
    TO tabel_owner;
GRANT SELECT ON cmn_gds_and_srv.gds_and_srv, cmn_classifier.item, cmn_contractor.person
    TO tabel_owner;
-- The worker page's role reaches its own schema only; the grants of the matrix say what in it.
DO $$
BEGIN
    IF to_regnamespace('worker_page') IS NOT NULL THEN
        REVOKE ALL ON SCHEMA worker_page FROM PUBLIC;
        GRANT USAGE ON SCHEMA worker_page TO tabel_worker_page;
    END IF;
END
$$;
GRANT USAGE ON SCHEMA accounts_dep, cmn_gds_and_srv, cmn_classifier, cmn_contractor,
    cmn_department, hrms_staffpos, adm_role
    TO tabel_office, tabel_foreman, tabel_storekeeper, tabel_service, tabel_admin;

------------------------------------------------------------------------------
-- Rules on rows
------------------------------------------------------------------------------

-- The roles the current statement acts in (SET ROLE counts), asked once per row in one look-up:
-- this database holds the roles wherever these triggers exist.
CREATE OR REPLACE FUNCTION accounts_dep.smena_rights_check()
RETURNS trigger LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    program boolean;
    service boolean;
    foreman boolean;
BEGIN
    SELECT coalesce(bool_or(pg_has_role(current_user, r.oid, 'USAGE')), false),
           coalesce(bool_or(r.rolname = 'tabel_service'
                            AND pg_has_role(current_user, r.oid, 'USAGE')), false),
           coalesce(bool_or(r.rolname = 'tabel_foreman'
                            AND pg_has_role(current_user, r.oid, 'USAGE')), false)
      INTO program, service, foreman
      FROM pg_roles r
     WHERE r.rolname IN ('tabel_office', 'tabel_foreman', 'tabel_storekeeper', 'tabel_service');
    IF NOT program OR service THEN
        RETURN NEW;
    END IF;
    IF NEW.ok IN ('ok', 'да') THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
            MESSAGE = 'Подтверждать позиции может только роль «Кладовщик» или «Служба».';
    END IF;
    IF NOT foreman AND NEW.o_id IS DISTINCT FROM 7780 AND NEW.o_id IS DISTINCT FROM 7781 THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
            MESSAGE = 'Добавлять позиции может только роль «Мастер» или «Служба».';
    END IF;
    RETURN NEW;
END
$$;

DROP TRIGGER IF EXISTS smena_rights ON accounts_dep.smena;
CREATE TRIGGER smena_rights BEFORE INSERT ON accounts_dep.smena
    FOR EACH ROW EXECUTE FUNCTION accounts_dep.smena_rights_check();

-- One worker per statement outside the service role: the day cells of a save touch one worker,
-- a month rebuild touches them all.
CREATE OR REPLACE FUNCTION accounts_dep.h_tabel_rights_check()
RETURNS trigger LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    workers bigint;
    program boolean;
    service boolean;
BEGIN
    SELECT coalesce(bool_or(pg_has_role(current_user, r.oid, 'USAGE')), false),
           coalesce(bool_or(r.rolname = 'tabel_service'
                            AND pg_has_role(current_user, r.oid, 'USAGE')), false)
      INTO program, service
      FROM pg_roles r
     WHERE r.rolname IN ('tabel_office', 'tabel_foreman', 'tabel_storekeeper', 'tabel_service');
    IF NOT program OR service THEN
        RETURN NULL;
    END IF;
    -- An update counts the workers the rows had and the workers they get: moving several
    -- workers' rows onto one is a rebuild too.
    IF TG_OP = 'DELETE' THEN
        SELECT count(DISTINCT w_id) INTO workers FROM h_tabel_rights_old;
    ELSIF TG_OP = 'INSERT' THEN
        SELECT count(DISTINCT w_id) INTO workers FROM h_tabel_rights_new;
    ELSE
        SELECT count(DISTINCT w_id) INTO workers
        FROM (SELECT w_id FROM h_tabel_rights_old UNION SELECT w_id FROM h_tabel_rights_new) u;
    END IF;
    IF workers > 1 THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
            MESSAGE = 'Пересчитывать табель за месяц может только роль «Служба».';
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS h_tabel_rights_ins ON accounts_dep.h_tabel;
CREATE TRIGGER h_tabel_rights_ins AFTER INSERT ON accounts_dep.h_tabel
    REFERENCING NEW TABLE AS h_tabel_rights_new
    FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.h_tabel_rights_check();
DROP TRIGGER IF EXISTS h_tabel_rights_upd ON accounts_dep.h_tabel;
CREATE TRIGGER h_tabel_rights_upd AFTER UPDATE ON accounts_dep.h_tabel
    REFERENCING OLD TABLE AS h_tabel_rights_old NEW TABLE AS h_tabel_rights_new
    FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.h_tabel_rights_check();
DROP TRIGGER IF EXISTS h_tabel_rights_del ON accounts_dep.h_tabel;
CREATE TRIGGER h_tabel_rights_del AFTER DELETE ON accounts_dep.h_tabel
    REFERENCING OLD TABLE AS h_tabel_rights_old
    FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.h_tabel_rights_check();

------------------------------------------------------------------------------
-- Person logins, managed by the service role through these functions only
------------------------------------------------------------------------------

-- The four roles by the names the program uses ('office', 'foreman', 'storekeeper', 'service').
CREATE OR REPLACE FUNCTION accounts_dep.admin_refuse(text)
RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    RAISE EXCEPTION USING ERRCODE = 'TBA01', MESSAGE = $1;
END
$$;

CREATE OR REPLACE FUNCTION accounts_dep.admin_check_caller()
RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT pg_has_role(session_user, 'tabel_service', 'MEMBER') THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
            MESSAGE = 'Пользователями управляет только роль «Служба».';
    END IF;
END
$$;

-- A login of a person made by the program: not a superuser, not one of the program's roles.
CREATE OR REPLACE FUNCTION accounts_dep.admin_check_person(login text)
RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF login IS NULL OR to_regrole(quote_ident(login)) IS NULL
       OR NOT EXISTS (SELECT 1 FROM pg_auth_members m
                      JOIN pg_roles g ON g.oid = m.roleid AND g.rolname = 'tabel_person'
                      JOIN pg_roles p ON p.oid = m.member AND p.rolname = login
                      WHERE NOT p.rolsuper) THEN
        PERFORM accounts_dep.admin_refuse(format('Пользователь «%s» не найден.', login));
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION accounts_dep.admin_grant_roles(login text, roles text[])
RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    r text;
BEGIN
    IF roles IS NULL OR EXISTS (SELECT 1 FROM unnest(roles) x
                                WHERE x IS NULL OR x NOT IN ('office', 'foreman',
                                                             'storekeeper', 'service',
                                                             'worker-page')) THEN
        PERFORM accounts_dep.admin_refuse('Неизвестная роль.');
    END IF;
    -- 'worker-page': the login of the worker page's server (tabel_worker_page).
    FOREACH r IN ARRAY ARRAY['office', 'foreman', 'storekeeper', 'service', 'worker-page'] LOOP
        IF r = ANY (roles) THEN
            EXECUTE format('GRANT %I TO %I', 'tabel_' || replace(r, '-', '_'), login);
        ELSIF EXISTS (SELECT 1 FROM pg_auth_members m
                      WHERE m.roleid = to_regrole('tabel_' || replace(r, '-', '_'))
                        AND m.member = to_regrole(quote_ident(login))) THEN
            EXECUTE format('REVOKE %I FROM %I', 'tabel_' || replace(r, '-', '_'), login);
        END IF;
    END LOOP;
END
$$;

-- Only a verifier made on the workstation: the password itself never reaches the server. A
-- verifier is SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>, the three in base64,
-- each key 32 bytes. The server would take anything else, even a text that merely starts like
-- one, for a password in clear and keep its hash.
CREATE OR REPLACE FUNCTION accounts_dep.admin_check_verifier(verifier text)
RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    part text[];
    well_formed boolean := false;
BEGIN
    IF verifier IS NULL THEN
        RETURN;
    END IF;
    part := regexp_match(verifier, '^SCRAM-SHA-256\$([0-9]{1,9}):([A-Za-z0-9+/]+={0,2})'
                                   '\$([A-Za-z0-9+/]+={0,2}):([A-Za-z0-9+/]+={0,2})$');
    IF part IS NOT NULL AND part[1]::integer > 0 THEN
        BEGIN
            well_formed := length(decode(part[2], 'base64')) > 0
                           AND length(decode(part[3], 'base64')) = 32
                           AND length(decode(part[4], 'base64')) = 32;
        EXCEPTION WHEN data_exception THEN
            well_formed := false;
        END;
    END IF;
    IF NOT well_formed THEN
        PERFORM accounts_dep.admin_refuse('Пароль должен приходить зашифрованным (SCRAM): '
                                          'SCRAM-SHA-256$<итерации>:<соль>$<ключ>:<ключ>.');
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION accounts_dep.admin_create_login(login text, verifier text,
                                                         roles text[])
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM accounts_dep.admin_check_caller();
    IF login IS NULL OR login !~ '^[a-z][a-z0-9_]{1,62}$' OR login ~ '^(tabel_|pg_)' THEN
        PERFORM accounts_dep.admin_refuse(
            'Имя пользователя: латинские строчные буквы, цифры и "_", с буквы, от 2 до 63 знаков.');
    END IF;
    IF to_regrole(login) IS NOT NULL THEN
        PERFORM accounts_dep.admin_refuse(format('Пользователь «%s» уже есть.', login));
    END IF;
    PERFORM accounts_dep.admin_check_verifier(verifier);
    EXECUTE format('CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION '
                   'INHERIT IN ROLE tabel_person', login);
    IF verifier IS NOT NULL THEN
        EXECUTE format('ALTER ROLE %I PASSWORD %L', login, verifier);
    END IF;
    PERFORM accounts_dep.admin_grant_roles(login, roles);
END
$$;

CREATE OR REPLACE FUNCTION accounts_dep.admin_set_roles(login text, roles text[])
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM accounts_dep.admin_check_caller();
    PERFORM accounts_dep.admin_check_person(login);
    PERFORM accounts_dep.admin_grant_roles(login, roles);
END
$$;

CREATE OR REPLACE FUNCTION accounts_dep.admin_set_password(login text, verifier text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM accounts_dep.admin_check_caller();
    PERFORM accounts_dep.admin_check_person(login);
    IF verifier IS NULL THEN
        PERFORM accounts_dep.admin_refuse('Пароль не задан.');
    END IF;
    PERFORM accounts_dep.admin_check_verifier(verifier);
    EXECUTE format('ALTER ROLE %I PASSWORD %L', login, verifier);
END
$$;

CREATE OR REPLACE FUNCTION accounts_dep.admin_set_active(login text, active boolean)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM accounts_dep.admin_check_caller();
    PERFORM accounts_dep.admin_check_person(login);
    IF active IS NULL THEN
        PERFORM accounts_dep.admin_refuse('Не сказано, включить или отключить.');
    END IF;
    EXECUTE format('ALTER ROLE %I %s', login, CASE WHEN active THEN 'LOGIN' ELSE 'NOLOGIN' END);
END
$$;

-- Every function of the program belongs to the owner, those above that manage logins to the
-- administrator; none is open to everybody.
DO $$
DECLARE
    f record;
BEGIN
    FOR f IN SELECT p.oid::regprocedure AS sig, p.proname
             FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
             WHERE n.nspname IN ('accounts_dep', 'worker_page') LOOP
        EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f.sig,
                       CASE WHEN f.proname LIKE 'admin\_%' THEN 'tabel_admin'
                            ELSE 'tabel_owner' END);
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f.sig);
    END LOOP;
END
$$;
-- Read-only helpers: the closed-month check every role's statements call through the triggers,
-- and the role checks of the functions above.
GRANT EXECUTE ON FUNCTION accounts_dep.tabel_holds(text), accounts_dep.tabel_roles_held(),
    accounts_dep.refuse_closed_month(integer, integer)
    TO PUBLIC;

------------------------------------------------------------------------------
-- The grants of the matrix above
------------------------------------------------------------------------------

DO $$
DECLARE
    m record;
    letters text;
    role_name text;
    col text;
    seq text;
    i integer;
BEGIN
    FOR m IN SELECT * FROM tabel_rights LOOP
        -- The program's own objects are open to nobody else; on the shared directories only
        -- the program's roles are set (other programs keep what they were given).
        EXECUTE format('REVOKE ALL ON %s %s FROM %s tabel_office, tabel_foreman, '
                       'tabel_storekeeper, tabel_service, tabel_worker_page',
                       CASE WHEN m.object LIKE '%(%' THEN 'FUNCTION' ELSE '' END, m.object,
                       CASE WHEN m.object LIKE 'accounts\_dep.%'
                              OR m.object LIKE 'worker\_page.%' THEN 'PUBLIC,' ELSE '' END);
        FOR i IN 1..5 LOOP
            role_name := (ARRAY['tabel_office', 'tabel_foreman', 'tabel_storekeeper',
                                'tabel_service', 'tabel_worker_page'])[i];
            letters := (ARRAY[m.office, m.foreman, m.storekeeper, m.service, m.page])[i];
            IF letters LIKE '%X%' THEN
                EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', m.object, role_name);
            END IF;
            IF letters LIKE '%S%' THEN
                EXECUTE format('GRANT SELECT ON %s TO %I', m.object, role_name);
            END IF;
            IF letters LIKE '%D%' THEN
                EXECUTE format('GRANT DELETE ON %s TO %I', m.object, role_name);
            END IF;
            IF letters ~ 'U\(' THEN
                col := substring(letters FROM 'U\(([^)]*)\)');
                EXECUTE format('GRANT UPDATE (%s) ON %s TO %I', col, m.object, role_name);
            ELSIF letters LIKE '%U%' THEN
                EXECUTE format('GRANT UPDATE ON %s TO %I', m.object, role_name);
            END IF;
            IF letters LIKE '%I%' THEN
                EXECUTE format('GRANT INSERT ON %s TO %I', m.object, role_name);
                -- The serial keys of the rows it inserts.
                FOR seq IN SELECT pg_get_serial_sequence(m.object, a.attname)
                           FROM pg_attribute a
                           WHERE a.attrelid = m.object::regclass AND a.attnum > 0
                                 AND NOT a.attisdropped
                                 AND pg_get_serial_sequence(m.object, a.attname) IS NOT NULL
                LOOP
                    EXECUTE format('GRANT USAGE, SELECT ON SEQUENCE %s TO %I', seq, role_name);
                END LOOP;
            END IF;
        END LOOP;
    END LOOP;
END
$$;

COMMIT;
