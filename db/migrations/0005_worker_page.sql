-- Tabel: the worker's page on the shop's network. Each worker signs in with his personnel
-- number and a PIN the office sets in his card, and reads his own month: his days and hours,
-- his journal rows, his hourly work and his pay slip.
--
-- Applied by tabel db init and tabel db upgrade in one transaction; harmless to run again
-- (tables are created only when missing, functions and views are replaced). The page's role
-- and its grants are set in roles.sql, which the command applies after the migrations.
--
-- The page's login reads no table. It reads through the views of the schema worker_page, which
-- show only the rows of the worker whose session the page names (tabel.page_session, a random
-- token the browser holds); without a live session they show nothing.

SET client_encoding = 'UTF8';
SET client_min_messages = warning;


-- PINs are kept as bcrypt hashes (crypt with a salt of its own per PIN).
CREATE EXTENSION IF NOT EXISTS pgcrypto;

DO $$
BEGIN
    IF to_regrole('tabel_worker_page') IS NULL THEN
        CREATE ROLE tabel_worker_page NOLOGIN;
    END IF;
END
$$;

-- The PIN of a worker's page: its hash, the wrong tries in a row and the end of a lock.
CREATE TABLE IF NOT EXISTS accounts_dep.worker_pin (
    w_id            integer PRIMARY KEY,            -- worker, person.id
    pin_hash        text NOT NULL,
    tries           integer NOT NULL DEFAULT 0,
    locked_until    timestamptz,
    set_at          timestamptz NOT NULL DEFAULT now()
);

-- Signed-in sessions of the page: the token's hash only (the token itself lives in the
-- worker's browser), when it was last used, and whether it is a kiosk's (shorter idle bound).
CREATE TABLE IF NOT EXISTS accounts_dep.worker_page_session (
    token_hash      bytea PRIMARY KEY,
    w_id            integer NOT NULL,
    kiosk           boolean NOT NULL DEFAULT false,
    created         timestamptz NOT NULL DEFAULT now(),
    seen            timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS worker_page_session_seen_idx
    ON accounts_dep.worker_page_session (seen);

-- The worker's rows are found by worker and date.
CREATE INDEX IF NOT EXISTS smena_w_id_data_idx ON accounts_dep.smena (w_id, data);
CREATE INDEX IF NOT EXISTS fatigue_id_p_d_date_idx ON accounts_dep.fatigue (id_p, d_date);
CREATE INDEX IF NOT EXISTS h_tabel_w_id_idx ON accounts_dep.h_tabel (w_id, year, month);

-- Sets or clears (pin null) a worker's PIN: four to eight digits. The office and the service
-- role; the hash is made here, the PIN is never stored.
CREATE OR REPLACE FUNCTION accounts_dep.worker_pin_set(worker integer, pin text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp AS $$
BEGIN
    IF NOT (accounts_dep.tabel_holds('tabel_office') OR accounts_dep.tabel_holds('tabel_service'))
    THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
            MESSAGE = 'PIN задает только роль «Офис» или «Служба».';
    END IF;
    IF worker IS NULL OR NOT EXISTS (SELECT 1 FROM accounts_dep.person WHERE id = worker) THEN
        RAISE EXCEPTION USING ERRCODE = 'TBA01', MESSAGE = 'Рабочий не найден.';
    END IF;
    -- The worker's key before his PIN: the same lock a deletion of the worker takes.
    PERFORM pg_advisory_xact_lock(hashtext('worker_pin'), worker);
    IF pin IS NULL THEN
        DELETE FROM accounts_dep.worker_pin WHERE w_id = worker;
        DELETE FROM accounts_dep.worker_page_session WHERE w_id = worker;
        RETURN;
    END IF;
    IF pin !~ '^[0-9]{4,8}$' THEN
        RAISE EXCEPTION USING ERRCODE = 'TBA01',
            MESSAGE = 'PIN - от 4 до 8 цифр.';
    END IF;
    INSERT INTO accounts_dep.worker_pin (w_id, pin_hash)
    VALUES (worker, crypt(pin, gen_salt('bf', 8)))
    ON CONFLICT (w_id) DO UPDATE
        SET pin_hash = EXCLUDED.pin_hash, tries = 0, locked_until = NULL, set_at = now();
    -- A new PIN ends the sessions signed in with the old one.
    DELETE FROM accounts_dep.worker_page_session WHERE w_id = worker;
END
$$;

-- Whether a worker has a PIN (the card shows it, never the PIN).
CREATE OR REPLACE FUNCTION accounts_dep.worker_pin_is_set(worker integer)
RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $$
    SELECT EXISTS (SELECT 1 FROM accounts_dep.worker_pin WHERE w_id = worker)
$$;

CREATE SCHEMA IF NOT EXISTS worker_page;

-- Signing in: state 'ok' with a new session's token, 'wrong' (an unknown number, no PIN or a
-- wrong PIN: the page does not tell which), or 'locked' (five wrong tries lock the worker for
-- 15 minutes; locked_until then says till when). Nothing raises: the count of tries is kept.
CREATE OR REPLACE FUNCTION worker_page.sign_in(tab_no text, pin text, kiosk boolean,
                                               OUT state text, OUT token text,
                                               OUT worker integer, OUT locked_until timestamptz)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $$
DECLARE
    p accounts_dep.worker_pin%ROWTYPE;
BEGIN
    state := 'wrong';
    SELECT w.* INTO p FROM accounts_dep.person a JOIN accounts_dep.worker_pin w ON w.w_id = a.id
    WHERE a.tab_no IS NOT NULL AND a.tab_no = sign_in.tab_no
    FOR UPDATE OF w;
    IF NOT FOUND OR pin IS NULL THEN
        RETURN;
    END IF;
    IF p.locked_until > now() THEN
        state := 'locked';
        locked_until := p.locked_until;
        RETURN;
    END IF;
    IF crypt(pin, p.pin_hash) = p.pin_hash THEN
        UPDATE accounts_dep.worker_pin SET tries = 0, locked_until = NULL WHERE w_id = p.w_id;
        token := encode(gen_random_bytes(32), 'hex');
        INSERT INTO accounts_dep.worker_page_session (token_hash, w_id, kiosk)
        VALUES (sha256(convert_to(token, 'UTF8')), p.w_id, coalesce(sign_in.kiosk, false));
        -- Sessions idle past every bound are dropped as others sign in.
        DELETE FROM accounts_dep.worker_page_session WHERE seen < now() - interval '1 day';
        state := 'ok';
        worker := p.w_id;
        RETURN;
    END IF;
    IF p.tries + 1 >= 5 THEN
        UPDATE accounts_dep.worker_pin w
           SET tries = 0, locked_until = now() + interval '15 minutes'
         WHERE w.w_id = p.w_id
        RETURNING w.locked_until INTO sign_in.locked_until;
        state := 'locked';
    ELSE
        UPDATE accounts_dep.worker_pin SET tries = tries + 1 WHERE w_id = p.w_id;
    END IF;
END
$$;

-- The session's worker where the session is live (15 minutes idle, a kiosk's 60 seconds), its
-- use noted (to ten seconds), and the connection's views set to show his rows; null, and the
-- views showing nobody's, otherwise. Every request of the page starts here.
CREATE OR REPLACE FUNCTION worker_page.touch(token text, OUT worker integer, OUT fio text,
                                             OUT tab_no text, OUT kiosk boolean)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    hash bytea := sha256(convert_to(coalesce(token, ''), 'UTF8'));
    seen timestamptz;
BEGIN
    SELECT s.w_id, s.kiosk, s.seen INTO worker, touch.kiosk, seen
      FROM accounts_dep.worker_page_session s
     WHERE s.token_hash = hash
       AND s.seen > now() - CASE WHEN s.kiosk THEN interval '60 seconds'
                                 ELSE interval '15 minutes' END;
    PERFORM set_config('tabel.page_session', CASE WHEN worker IS NULL THEN '' ELSE token END,
                       false);
    IF worker IS NULL THEN
        RETURN;
    END IF;
    IF seen < now() - interval '10 seconds' THEN
        UPDATE accounts_dep.worker_page_session s SET seen = now() WHERE s.token_hash = hash;
    END IF;
    SELECT p.fio, p.tab_no INTO fio, tab_no FROM accounts_dep.person p WHERE p.id = worker;
END
$$;

CREATE OR REPLACE FUNCTION worker_page.sign_out(token text)
RETURNS void LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    DELETE FROM accounts_dep.worker_page_session
    WHERE token_hash = sha256(convert_to(coalesce(token, ''), 'UTF8'))
$$;

-- The worker of the session the connection names (tabel.page_session), while it is live.
CREATE OR REPLACE FUNCTION worker_page.me()
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT s.w_id FROM accounts_dep.worker_page_session s
    WHERE s.token_hash = sha256(convert_to(coalesce(current_setting('tabel.page_session', true),
                                                    ''), 'UTF8'))
      AND s.seen > now() - CASE WHEN s.kiosk THEN interval '60 seconds'
                                ELSE interval '15 minutes' END
$$;

-- The signed-in worker's rows under the names of the tables they come from, so that the pay
-- slip's own statements read them unchanged.
CREATE OR REPLACE VIEW worker_page.smena WITH (security_barrier) AS
    SELECT s.* FROM accounts_dep.smena s WHERE s.w_id = (SELECT worker_page.me());
CREATE OR REPLACE VIEW worker_page.fatigue WITH (security_barrier) AS
    SELECT f.* FROM accounts_dep.fatigue f WHERE f.id_p = (SELECT worker_page.me());
CREATE OR REPLACE VIEW worker_page.h_tabel WITH (security_barrier) AS
    SELECT h.* FROM accounts_dep.h_tabel h WHERE h.w_id = (SELECT worker_page.me());
CREATE OR REPLACE VIEW worker_page.absence WITH (security_barrier) AS
    SELECT a.* FROM accounts_dep.absence a WHERE a.w_id = (SELECT worker_page.me());
CREATE OR REPLACE VIEW worker_page.person WITH (security_barrier) AS
    SELECT p.* FROM accounts_dep.person p WHERE p.id = (SELECT worker_page.me());
CREATE OR REPLACE VIEW worker_page.contractor_person WITH (security_barrier) AS
    SELECT p.* FROM cmn_contractor.person p WHERE p.id = (SELECT worker_page.me());
-- Products, operations, their prices and groups are the shop's lists, which every role reads:
-- shown as they are.
-- (Their first shape showed only the rows his records used, and was dropped for this one.)
DO $$
DECLARE
    v text;
BEGIN
    FOREACH v IN ARRAY ARRAY['item', 'vid_oper', 'norm', 'oper', 'gds_and_srv', 'izdel'] LOOP
        IF EXISTS (SELECT 1 FROM pg_class c
                   WHERE c.oid = to_regclass('worker_page.' || v)
                     AND c.reloptions @> ARRAY['security_barrier=true']) THEN
            EXECUTE format('DROP VIEW worker_page.%I', v);
        END IF;
    END LOOP;
END
$$;
CREATE OR REPLACE VIEW worker_page.izdel AS SELECT i.* FROM accounts_dep.izdel i;
CREATE OR REPLACE VIEW worker_page.gds_and_srv AS SELECT g.* FROM cmn_gds_and_srv.gds_and_srv g;
CREATE OR REPLACE VIEW worker_page.oper AS SELECT o.* FROM accounts_dep.oper o;
CREATE OR REPLACE VIEW worker_page.norm AS SELECT n.* FROM accounts_dep.norm n;
CREATE OR REPLACE VIEW worker_page.vid_oper AS SELECT v.* FROM accounts_dep.vid_oper v;
CREATE OR REPLACE VIEW worker_page.item AS SELECT i.* FROM cmn_classifier.item i;
-- His money per group and day, as the payroll summary adds it up.
CREATE OR REPLACE VIEW worker_page.v_nom_s WITH (security_barrier) AS
    SELECT v.* FROM accounts_dep.v_nom_s v WHERE v.id_p = (SELECT worker_page.me());
CREATE OR REPLACE VIEW worker_page.v_nom_f WITH (security_barrier) AS
    SELECT v.* FROM accounts_dep.v_nom_f v WHERE v.id_p = (SELECT worker_page.me());
-- Kinds of absence and the months closed are nobody's own: the page shows them as they are.
CREATE OR REPLACE VIEW worker_page.absence_kind AS
    SELECT k.code, k.digit, k.caption FROM accounts_dep.absence_kind k;
CREATE OR REPLACE VIEW worker_page.closed_month AS
    SELECT c.year, c.month, c.closed_at FROM accounts_dep.closed_month c;

