-- Tabel: the database as the program expects it.
--
-- Builds everything from an empty database: schemas, domains, tables, views,
-- key rows and indexes. Run once, as a superuser or as the owner role sys:
--     psql -v ON_ERROR_STOP=1 -d DBNAME -f db/schema.sql
--
-- The program never creates or alters tables; it only reads and writes rows.
-- There are no foreign keys on purpose: the program checks references itself
-- before the deletions where it matters, and the shared directories belong to
-- other applications of the enterprise as well.

SET client_encoding = 'UTF8';
SET client_min_messages = warning;

BEGIN;

-- Names and marks are Russian; duplicate checks compare upper(...) on the
-- server with text the workstation has put in upper case. That only works when
-- the database stores UTF-8 and its character type folds Cyrillic letters.
DO $$
BEGIN
    IF pg_catalog.getdatabaseencoding() <> 'UTF8' THEN
        RAISE EXCEPTION 'database % must use UTF8 encoding, not %',
            current_database(), pg_catalog.getdatabaseencoding();
    END IF;
    IF upper('жёлтый стол') <> 'ЖЁЛТЫЙ СТОЛ' THEN
        RAISE EXCEPTION 'database % needs a UTF-8 character type (for example C.UTF-8) '
            'so that upper() folds Cyrillic letters', current_database();
    END IF;
END
$$;

-- Statements write dates as DD.MM.YYYY text (to_date, but also bare literals
-- such as '01.03.2024' and the entry date of a journal row). The program sets
-- the date style on its own connection; the database default makes every other
-- session (psql, reports, other tools) read such dates day first as well.
DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I SET datestyle = %L', current_database(), 'ISO, DMY');
END
$$;
SET datestyle = 'ISO, DMY';

CREATE SCHEMA accounts_dep;
CREATE SCHEMA cmn_contractor;
CREATE SCHEMA cmn_gds_and_srv;
CREATE SCHEMA cmn_classifier;
CREATE SCHEMA hrms_staffpos;
CREATE SCHEMA cmn_department;
CREATE SCHEMA adm_role;

-- Domains used in casts by the program's statements. They live in public so
-- that an unqualified ::t_id resolves through the default search path.
CREATE DOMAIN public.t_id AS numeric(15,0);        -- a key of a shared directory
CREATE DOMAIN public.t_integer AS integer;         -- a whole number
CREATE DOMAIN public.t_money AS numeric(15,2);     -- an amount of money (also hours in totals)


------------------------------------------------------------------------------
-- Shared directories
------------------------------------------------------------------------------

-- Classifier items. The items of level 2 are the nomenclature groups; new
-- items get level 2 and "in use" unless the writer says otherwise.
CREATE TABLE cmn_classifier.item (
    id              serial PRIMARY KEY,
    id_classifier   numeric(15,0) DEFAULT 1,        -- 1: the goods classifier
    id_level        numeric(15,0) NOT NULL DEFAULT 2,
    id_parent       numeric(15,0),
    s_code          varchar(254),
    s_caption       varchar(254),
    s_description   varchar(4000),
    d_excluded_date date,
    b_excluded      integer NOT NULL DEFAULT 0      -- 1: not used any more
);
CREATE INDEX item_level_idx ON cmn_classifier.item (id_level, s_caption);

-- Goods and services. Every row is a product of the shop and is read back
-- through accounts_dep.izdel under the same id.
-- Keys 7777 to 7781 are fixed products (see the key rows below); ordinary
-- keys are taken from 10000 upwards so the sequence can never run into them.
CREATE TABLE cmn_gds_and_srv.gds_and_srv (
    id              serial PRIMARY KEY,
    s_code          varchar(254),
    s_caption       varchar(254),                   -- product mark
    s_description   varchar(4000) DEFAULT '',
    id_msm_bs       numeric(15,0) DEFAULT 6,        -- unit of measure, 6 = piece
    massa           numeric(28,6),                  -- number kept with the product (boxes per piece)
    id_class_item   numeric(15,0)                   -- nomenclature group, cmn_classifier.item.id
);
ALTER SEQUENCE cmn_gds_and_srv.gds_and_srv_id_seq START WITH 10000 RESTART WITH 10000;
CREATE INDEX gds_and_srv_class_item_idx ON cmn_gds_and_srv.gds_and_srv (id_class_item);

-- Departments, staff positions and roles: listed by the worker dialog.
CREATE TABLE cmn_department.department (
    id              numeric(15,0) PRIMARY KEY,
    id_branch       numeric(15,0),
    id_parent       numeric(15,0),
    s_code          varchar(254),
    s_caption       varchar(254),
    s_description   varchar(4000)
);

CREATE TABLE hrms_staffpos.staffpos (
    id              numeric(15,0) PRIMARY KEY,
    id_department   numeric(15,0),
    s_code          varchar(254),
    s_caption       varchar(254),
    d_begin         date,
    d_end           date,
    s_description   varchar(4000)
);

CREATE TABLE adm_role.roles (
    id              numeric(15,0) PRIMARY KEY,
    s_name          varchar(30),
    s_caption       varchar(254),
    d_begin         date,
    d_end           date,
    b_active        varchar(5) DEFAULT 'true'
);


------------------------------------------------------------------------------
-- Timesheet tables
------------------------------------------------------------------------------

-- Workers as the shop lists them. The key is what every journal, hourly entry
-- and timesheet row stores as the worker.
CREATE TABLE accounts_dep.person (
    id              serial PRIMARY KEY,
    fio             varchar(254),                   -- surname and initials
    s_staffpos_hl   varchar(254)                    -- department or position held
);
CREATE INDEX person_fio_idx ON accounts_dep.person (fio);
-- The journal joins a worker by key or by code (s_code::t_id below): this index
-- lets that join probe both ways per journal row instead of casting every
-- worker's code for every row.
CREATE INDEX person_code_idx ON accounts_dep.person (((id::varchar(254))::t_id));

-- The same workers as the contractor directory shows them. The code of a
-- worker is his key written as text, so joins by id and by s_code::integer
-- both find him, and find the same single row.
-- Only these three columns: statements join this view with the journal and
-- name the journal's columns unqualified.
CREATE VIEW cmn_contractor.person AS
SELECT p.id,
       p.fio AS s_caption,
       p.id::varchar(254) AS s_code
FROM accounts_dep.person p;

-- Products as the timesheets read them: every goods row, with the caption of
-- its nomenclature group. A write to the goods directory is visible here at
-- once. id_nom is the group again, under the name the hourly entries use.
-- No column s_caption here: reports join this view with the contractor
-- directory and name its s_caption unqualified.
CREATE VIEW accounts_dep.izdel AS
SELECT g.id::numeric(15,0)              AS id,
       g.s_caption                      AS marka,
       i.s_caption::varchar(255)        AS nom,
       g.massa                          AS massa,
       g.id_class_item                  AS id_class_item,
       g.id_class_item                  AS id_nom
FROM cmn_gds_and_srv.gds_and_srv g
LEFT JOIN cmn_classifier.item i ON i.id = g.id_class_item;

-- Operation types. 7777 and 7778 are the kinds of hourly work, 7779 to 7781
-- the special records of helpers and operators, 2 and 3 the painting types.
-- Ordinary types get keys from 10000 upwards.
CREATE TABLE accounts_dep.vid_oper (
    id              serial PRIMARY KEY,
    vid             varchar(50)
);
ALTER SEQUENCE accounts_dep.vid_oper_id_seq START WITH 10000 RESTART WITH 10000;

-- An operation of a type on a product for a product kind: a line of the price
-- list. Its price per piece lives in its norm rows.
-- Operations 7777 to 7781 are fixed; ordinary ones get keys from 10000 upwards.
-- cena is the former list price, kept for older data; statements that join this table
-- with the journal name the journal's price as smena.cena.
CREATE TABLE accounts_dep.oper (
    id              serial PRIMARY KEY,
    vid             integer,                        -- operation type, vid_oper.id
    naimen          smallint DEFAULT 0,             -- 0 finished product, 1 blank
    i_id            integer,                        -- product, izdel.id
    cena            double precision,               -- former price
    cena_new        numeric DEFAULT 0
);
ALTER SEQUENCE accounts_dep.oper_id_seq START WITH 10000 RESTART WITH 10000;
CREATE INDEX oper_i_id_idx ON accounts_dep.oper (i_id);
CREATE INDEX oper_vid_idx ON accounts_dep.oper (vid);

-- Norms and prices of an operation; the operation's price is the lowest one.
CREATE TABLE accounts_dep.norm (
    id              serial PRIMARY KEY,
    o_id            integer,                        -- operation, oper.id
    norma           integer,                        -- pieces per shift
    prize           integer,                        -- bonus, percent
    price           double precision                -- price of one piece (of one hour for 7777, 7778)
);
CREATE INDEX norm_o_id_idx ON accounts_dep.norm (o_id);

-- Journal row of one shift: a worker did an operation on a product.
-- Its pay is (kol_vo - brak) * cena.
CREATE TABLE accounts_dep.smena (
    id              serial PRIMARY KEY,             -- sequence accounts_dep.smena_id_seq
    w_id            integer,                        -- worker, person.id
    i_id            integer,                        -- product, izdel.id
    o_id            integer,                        -- operation, oper.id
    cena            double precision,               -- price of one piece as paid
    kol_vo          numeric,                        -- pieces made
    brak            smallint DEFAULT 0,             -- rejected pieces
    data            date,                           -- date of work
    smena           smallint,                       -- shift 1, 2, 3; 4 = overtime
    color           integer DEFAULT 0,              -- colour of painted work, 0 = none, 1 = primer
    "time"          integer DEFAULT 0,              -- hours
    vvod            timestamp DEFAULT now(),        -- date of entry
    ok              varchar(255) DEFAULT 'no',      -- 'ok' or 'да' when confirmed
    prize           double precision DEFAULT 0,
    id_doc          numeric(15,0) DEFAULT 0,
    id_doc_item     numeric(15,0) DEFAULT 0,
    f_gds_qty_use   double precision DEFAULT 0,
    id_gds_use      numeric(15,0) DEFAULT 0,
    id_cons_use     numeric(15,0) DEFAULT 0
);
-- the journal of a date and shift; day totals of a worker; month sums of a worker
CREATE INDEX smena_data_smena_idx ON accounts_dep.smena (data, smena);
CREATE INDEX smena_w_id_data_idx ON accounts_dep.smena (w_id, data);
CREATE INDEX smena_i_id_idx ON accounts_dep.smena (i_id);

-- Maintenance works (7777) and average piece-rate hours (7778) of a worker on
-- a day, against a nomenclature group. Money of a row is cnt * price.
CREATE TABLE accounts_dep.fatigue (
    id              serial PRIMARY KEY,
    id_nom          numeric(15,0),                  -- nomenclature group, item.id
    id_o            numeric(15,0),                  -- kind, 7777 or 7778
    id_p            numeric(15,0),                  -- worker, person.id
    d_date          date,
    i_mnth          integer,
    i_year          integer,
    i_smena         integer DEFAULT 1,
    cnt             integer,                        -- hours
    price           numeric,                        -- price of one hour
    i_holiday       integer DEFAULT 0,              -- 1: worked on a day off
    i_night         integer DEFAULT 0               -- 1: night work
);
CREATE INDEX fatigue_d_date_idx ON accounts_dep.fatigue (d_date);
CREATE INDEX fatigue_id_p_d_date_idx ON accounts_dep.fatigue (id_p, d_date);
CREATE INDEX fatigue_year_mnth_idx ON accounts_dep.fatigue (i_year, i_mnth);

-- Monthly hours timesheet: one row per worker, month and shift (piece work,
-- i_type 0) or per worker, month, kind, night flag and group (smena 0), with
-- the hours of each day; null where nothing is recorded.
CREATE TABLE accounts_dep.h_tabel (
    id              serial PRIMARY KEY,
    w_id            integer,
    month           integer,
    year            integer,
    smena           integer DEFAULT 0,
    i_type          integer DEFAULT 0,
    i_night         integer DEFAULT 0,
    id_nom          numeric(15,0),
    d1 integer,  d2 integer,  d3 integer,  d4 integer,  d5 integer,  d6 integer,
    d7 integer,  d8 integer,  d9 integer,  d10 integer, d11 integer, d12 integer,
    d13 integer, d14 integer, d15 integer, d16 integer, d17 integer, d18 integer,
    d19 integer, d20 integer, d21 integer, d22 integer, d23 integer, d24 integer,
    d25 integer, d26 integer, d27 integer, d28 integer, d29 integer, d30 integer,
    d31 integer
);
CREATE INDEX h_tabel_year_month_idx ON accounts_dep.h_tabel (year, month);
CREATE INDEX h_tabel_w_id_year_month_idx ON accounts_dep.h_tabel (w_id, year, month);

-- Helpers attached to one journal row while it is being edited.
CREATE TABLE accounts_dep.person_temp (
    id              serial PRIMARY KEY,
    id_smena        integer,                        -- the journal row
    id_person       integer,                        -- the helper, person.id
    f_count         numeric(28,6),                  -- pay per hour
    f_time          numeric(28,6),                  -- hours
    type            integer DEFAULT 1
);
CREATE INDEX person_temp_id_smena_idx ON accounts_dep.person_temp (id_smena);

-- The painting or brigade operator's working list while his pay is worked out.
CREATE TABLE accounts_dep.painting_temp (
    id              serial PRIMARY KEY,
    id_p            numeric(15,0),                  -- the operator, person.id
    id_w            integer,                        -- worker whose work is counted
    v_id            integer,                        -- operation type of that work
    f_count         numeric,                        -- money per hour of that work
    f_time          numeric(28,6),                  -- hours of that work
    color           integer
);
CREATE INDEX painting_temp_id_p_idx ON accounts_dep.painting_temp (id_p);

-- Version stamp of the newest program build that has run, and the decimal
-- separator for numbers written into statements. One row.
CREATE TABLE accounts_dep.ver (
    d               integer,                        -- build date, YYYYMMDD
    t               integer,                        -- build time, seconds since midnight
    delim           varchar(255)                    -- decimal separator; empty means '.'
);


------------------------------------------------------------------------------
-- Money per nomenclature group, worker and day (payroll summary)
------------------------------------------------------------------------------

-- Hourly work: maintenance works and average piece rate, cnt * price.
CREATE VIEW accounts_dep.v_nom_f AS
SELECT f.id_nom,
       f.id_p,
       sum(f.cnt * f.price) AS f_sum,
       f.d_date
FROM accounts_dep.fatigue f
GROUP BY f.id_nom, f.id_p, f.d_date;

-- Piece work: (kol_vo - brak) * cena, against the group of the product made.
-- Helpers' rows count for the product they served, operators' rows for the
-- group of their fixed product.
CREATE VIEW accounts_dep.v_nom_s AS
SELECT g.id_class_item AS id_nom,
       s.w_id::numeric(15,0) AS id_p,
       sum((s.kol_vo - s.brak) * s.cena::numeric) AS f_sum,
       s.data AS d_date
FROM accounts_dep.smena s
JOIN cmn_gds_and_srv.gds_and_srv g ON g.id = s.i_id
GROUP BY g.id_class_item, s.w_id, s.data;


------------------------------------------------------------------------------
-- Live screens
------------------------------------------------------------------------------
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


------------------------------------------------------------------------------
-- Key rows
------------------------------------------------------------------------------

-- The group of the fixed products: shop-wide work that belongs to no product
-- family. It is a nomenclature group like the others, so hourly work can be
-- booked against it; having products, it can never be deleted from the list.
INSERT INTO cmn_classifier.item (id, id_level, s_code, s_caption, b_excluded)
VALUES (1, 2, '000', 'Общецеховые работы', 0);
ALTER SEQUENCE cmn_classifier.item_id_seq RESTART WITH 2;

-- Operation types with fixed meaning.
INSERT INTO accounts_dep.vid_oper (id, vid) VALUES
    (2,    'Покраска порошковая'),
    (3,    'Покраска жидкая'),
    (7777, 'хоз. работы'),
    (7778, 'ср. сдельная'),
    (7779, 'Подсобные рабочие'),
    (7780, 'Оператор покраски'),
    (7781, 'Подсобный рабочий бригады');

-- Fixed products. 7779 has no product: helpers' rows carry the product of the
-- row they served.
INSERT INTO cmn_gds_and_srv.gds_and_srv
       (id, s_code, s_caption, s_description, id_msm_bs, massa, id_class_item) VALUES
    (7777, '7777', 'хоз. работы',               '', 6, 0, 1),
    (7778, '7778', 'ср. сдельная',              '', 6, 0, 1),
    (7780, '7780', 'Оператор покраски',         '', 6, 0, 1),
    (7781, '7781', 'Подсобный рабочий бригады', '', 6, 0, 1);

-- Fixed operations.
INSERT INTO accounts_dep.oper (id, vid, naimen, i_id, cena_new) VALUES
    (7777, 7777, 0, 7777, 0),
    (7778, 7778, 0, 7778, 0),
    (7779, 7779, 0, 7779, 0),
    (7780, 7780, 0, 7780, 0),
    (7781, 7781, 0, 7781, 0);

-- Hourly prices: maintenance works, and the starting price of the average
-- piece rate (replaced month by month by the calculated average).
INSERT INTO accounts_dep.norm (o_id, norma, prize, price) VALUES
    (7777, 1, 0, 300),
    (7778, 1, 0, 320);

-- The version row: older than any build, so the first program run stamps it.
INSERT INTO accounts_dep.ver (d, t, delim) VALUES (0, 0, '.');

COMMIT;

-- Closed months and the history of changes: the same script brings a site database up to date.
\ir migrate_history.sql

-- The production calendar, absences and the personnel data of the legal timesheet.
\ir migrate_timesheet_law.sql

-- The production calendar's holidays, decrees and transferred days.
\ir migrate_calendar_data.sql

-- Accrual kinds and the record of the files handed to the accounting payroll.
\ir migrate_accruals.sql
