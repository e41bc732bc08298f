-- Tabel: a small metal-furniture shop to show and try the program on.
--
-- Load after schema.sql into the same database:
--     psql -v ON_ERROR_STOP=1 -d DBNAME -f db/demo.sql
--
-- 40 workers in six departments, seven product groups (one no longer used),
-- 30 products, about a hundred priced operations, and the work of every day
-- from the start of the previous month (at least 60 days back) up to today:
-- journal rows of the three shifts and overtime, helpers' and operators' rows,
-- maintenance and average piece-rate hours, and the hours timesheet built from
-- all of these. Dates are relative to the day of loading, so the journal
-- always shows today's work. The random figures come from a fixed seed.

SET client_encoding = 'UTF8';
SET client_min_messages = warning;
SET datestyle = 'ISO, DMY';

BEGIN;

DO $$ BEGIN PERFORM setseed(0.1703); END $$;


------------------------------------------------------------------------------
-- Departments, staff positions, roles
------------------------------------------------------------------------------

INSERT INTO cmn_department.department (id, id_branch, id_parent, s_code, s_caption, s_description) VALUES
    (10, 1, NULL, '10', 'Цех металлической мебели',  ''),
    (11, 1, 10,   '11', 'Заготовительный участок',   'Резка, гибка и сверловка заготовок'),
    (12, 1, 10,   '12', 'Сварочный участок',         'Сварка и зачистка швов'),
    (13, 1, 10,   '13', 'Участок покраски',          'Порошковая и жидкая окраска'),
    (14, 1, 10,   '14', 'Сборочный участок',         'Сборка и упаковка готовых изделий'),
    (15, 1, 10,   '15', 'Служба главного механика',  'Ремонт и обслуживание оборудования'),
    (16, 1, 10,   '16', 'Вспомогательный персонал',  'Подсобные рабочие');

INSERT INTO hrms_staffpos.staffpos (id, id_department, s_code, s_caption, d_begin, d_end, s_description) VALUES
    (1,  11, '01', 'Резчик металла',              DATE '2015-01-01', NULL, ''),
    (2,  11, '02', 'Гибщик',                      DATE '2015-01-01', NULL, ''),
    (3,  12, '03', 'Электросварщик',              DATE '2015-01-01', NULL, ''),
    (4,  12, '04', 'Шлифовщик',                   DATE '2015-01-01', NULL, ''),
    (5,  13, '05', 'Маляр',                       DATE '2015-01-01', NULL, ''),
    (6,  13, '06', 'Оператор окрасочной линии',   DATE '2016-03-01', NULL, ''),
    (7,  14, '07', 'Слесарь-сборщик',             DATE '2015-01-01', NULL, ''),
    (8,  14, '08', 'Упаковщик',                   DATE '2015-01-01', NULL, ''),
    (9,  15, '09', 'Слесарь-ремонтник',           DATE '2015-01-01', NULL, ''),
    (10, 16, '10', 'Подсобный рабочий',           DATE '2015-01-01', NULL, ''),
    (11, 10, '11', 'Мастер участка',              DATE '2015-01-01', NULL, ''),
    (12, 10, '12', 'Табельщик',                   DATE '2015-01-01', NULL, '');

INSERT INTO adm_role.roles (id, s_name, s_caption, d_begin, d_end, b_active) VALUES
    (1, 'master', 'Мастер участка',  DATE '2015-01-01', NULL, 'true'),
    (2, 'tabel',  'Табельщик',       DATE '2015-01-01', NULL, 'true'),
    (3, 'buh',    'Бухгалтерия',     DATE '2015-01-01', NULL, 'true'),
    (4, 'sklad',  'Кладовщик',       DATE '2015-01-01', NULL, 'true'),
    (5, 'admin',  'Администратор',   DATE '2015-01-01', NULL, 'true');


------------------------------------------------------------------------------
-- Workers
------------------------------------------------------------------------------

-- role: what the worker does in the generated work below
--   cut, weld, paint, asm  piece work of his department's operation types
--   oper                   painting operator, paid from the shift's painting
--   aux                    helper: helpers' rows, brigade rows, cleaning hours
--   mech                   maintenance works by the hour
-- team: which shift he is on; the teams move on one shift every week.
CREATE TEMP TABLE demo_w (ord int, fio text, dept int, role text, team int, id int)
    ON COMMIT DROP;
INSERT INTO demo_w (ord, fio, dept, role, team) VALUES
    (1,  'Абрамов А.В.',      11, 'cut',   0),
    (2,  'Белов С.Н.',        11, 'cut',   1),
    (3,  'Волков Д.А.',       11, 'cut',   2),
    (4,  'Гусев П.И.',        11, 'cut',   3),
    (5,  'Дмитриев К.С.',     11, 'cut',   4),
    (6,  'Егоров В.М.',       11, 'cut',   0),
    (7,  'Жуков А.А.',        11, 'cut',   2),
    (8,  'Зайцев Н.П.',       11, 'cut',   1),
    (9,  'Иванов И.И.',       12, 'weld',  0),
    (10, 'Калинин Р.О.',      12, 'weld',  1),
    (11, 'Лебедев М.Ю.',      12, 'weld',  2),
    (12, 'Макаров Е.В.',      12, 'weld',  3),
    (13, 'Никитин Г.С.',      12, 'weld',  4),
    (14, 'Орлов В.В.',        12, 'weld',  0),
    (15, 'Павлов А.Н.',       12, 'weld',  2),
    (16, 'Романов С.С.',      12, 'weld',  3),
    (17, 'Соколов Д.В.',      13, 'paint', 0),
    (18, 'Тарасов И.А.',      13, 'paint', 1),
    (19, 'Устинов О.Г.',      13, 'paint', 2),
    (20, 'Фролов Ю.М.',       13, 'paint', 3),
    (21, 'Харитонов В.Е.',    13, 'paint', 4),
    (22, 'Цветков А.И.',      13, 'oper',  0),
    (23, 'Чернов С.П.',       13, 'oper',  2),
    (24, 'Шестаков Н.В.',     14, 'asm',   0),
    (25, 'Щербаков М.А.',     14, 'asm',   1),
    (26, 'Яковлев Р.Р.',      14, 'asm',   2),
    (27, 'Алексеева Т.Н.',    14, 'asm',   3),
    (28, 'Борисов Л.В.',      14, 'asm',   4),
    (29, 'Григорьев А.С.',    14, 'asm',   0),
    (30, 'Денисов П.П.',      14, 'asm',   1),
    (31, 'Ершов В.К.',        14, 'asm',   2),
    (32, 'Захаров И.Д.',      14, 'asm',   3),
    (33, 'Киселев В.А.',      15, 'mech',  0),
    (34, 'Комаров Ю.Н.',      15, 'mech',  2),
    (35, 'Медведев С.Г.',     15, 'mech',  4),
    (36, 'Новиков Е.С.',      16, 'aux',   0),
    (37, 'Осипов К.К.',       16, 'aux',   1),
    (38, 'Петрова Н.А.',      16, 'aux',   2),
    (39, 'Смирнов А.Л.',      16, 'aux',   3),
    (40, 'Федоров Г.Г.',      16, 'aux',   4);

INSERT INTO accounts_dep.person (fio, s_staffpos_hl)
SELECT w.fio, d.s_caption
FROM demo_w w JOIN cmn_department.department d ON d.id = w.dept
ORDER BY w.ord;

UPDATE demo_w w SET id = p.id FROM accounts_dep.person p WHERE p.fio = w.fio;

-- Personnel data: a personnel number and a hire date for everybody, a 36-hour week for the
-- helpers and the painting operators, and one helper dismissed in the demo's last month.
UPDATE accounts_dep.person p
   SET tab_no = lpad((100 + w.ord)::text, 4, '0'),
       d_hire = DATE '2012-02-01' + (w.ord * 173) % 4300,
       week_hours = CASE WHEN w.role IN ('aux', 'oper') THEN 36 ELSE 40 END
  FROM demo_w w WHERE w.id = p.id;
UPDATE accounts_dep.person p
   SET d_fire = greatest(date_trunc('month', CURRENT_DATE)::date, CURRENT_DATE - 3)
  FROM demo_w w WHERE w.id = p.id AND w.ord = 40;


------------------------------------------------------------------------------
-- Nomenclature groups and products
------------------------------------------------------------------------------

INSERT INTO cmn_classifier.item (id, id_level, id_parent, s_code, s_caption, b_excluded, d_excluded_date) VALUES
    (2, 2, NULL, '100', 'Столы',                  0, NULL),
    (3, 2, NULL, '200', 'Шкафы',                  0, NULL),
    (4, 2, NULL, '300', 'Стеллажи',               0, NULL),
    (5, 2, NULL, '400', 'Верстаки',               0, NULL),
    (6, 2, NULL, '500', 'Стулья и табуреты',      0, NULL),
    (7, 2, NULL, '600', 'Тумбы',                  0, NULL),
    (8, 2, NULL, '700', 'Кровати металлические',  1, DATE '2023-12-31');
ALTER SEQUENCE cmn_classifier.item_id_seq RESTART WITH 9;

-- massa: boxes a piece is packed in
INSERT INTO cmn_gds_and_srv.gds_and_srv (s_code, s_caption, s_description, id_msm_bs, massa, id_class_item)
SELECT lpad(v.ord::text, 4, '0'), v.mark, '', 6, v.massa, v.grp
FROM (VALUES
    (1,  'Стол СТ-120',               1.0,  2),
    (2,  'Стол СТ-140',               1.0,  2),
    (3,  'Стол офисный СО-160',       1.5,  2),
    (4,  'Стол обеденный СОБ-90',     1.0,  2),
    (5,  'Стол лабораторный СЛ-120',  2.0,  2),
    (6,  'Стол монтажный СМ-150',     2.0,  2),
    (7,  'Стол компьютерный СК-100',  1.5,  2),
    (8,  'Шкаф ШК-1',                 1.0,  3),
    (9,  'Шкаф ШК-2',                 2.0,  3),
    (10, 'Шкаф ШРМ-22',               1.0,  3),
    (11, 'Шкаф ШРМ-26',               1.5,  3),
    (12, 'Шкаф архивный ША-18',       2.0,  3),
    (13, 'Шкаф бухгалтерский ШБ-11',  1.0,  3),
    (14, 'Шкаф для одежды ШО-2',      2.5,  3),
    (15, 'Стеллаж СТЛ-4',             0.5,  4),
    (16, 'Стеллаж СТЛ-5',             0.5,  4),
    (17, 'Стеллаж архивный СА-200',   1.0,  4),
    (18, 'Стеллаж складской СС-2000', 1.5,  4),
    (19, 'Верстак ВС-1200',           2.0,  5),
    (20, 'Верстак ВС-1500',           2.0,  5),
    (21, 'Верстак слесарный ВСЛ-2',   2.5,  5),
    (22, 'Табурет ТБ-1',              0.25, 6),
    (23, 'Табурет ТБ-2',              0.25, 6),
    (24, 'Стул СМ-7',                 0.5,  6),
    (25, 'Стул ИЗО-М',                0.5,  6),
    (26, 'Тумба ТМ-3',                1.0,  7),
    (27, 'Тумба ТМ-4',                1.0,  7),
    (28, 'Тумба подкатная ТП-1',      0.5,  7),
    (29, 'Кровать КМ-1',              2.0,  8),
    (30, 'Кровать двухъярусная КД-2', 3.0,  8)
) AS v(ord, mark, massa, grp)
ORDER BY v.ord;


------------------------------------------------------------------------------
-- Operation types, operations, norms
------------------------------------------------------------------------------

-- 2 and 3 (painting) and 7777 to 7781 come with the schema.
INSERT INTO accounts_dep.vid_oper (id, vid) VALUES
    (1, 'Резка'),
    (4, 'Гибка'),
    (5, 'Сверловка'),
    (6, 'Сварка'),
    (7, 'Шлифовка'),
    (8, 'Сборка'),
    (9, 'Упаковка');

-- Which products get which operation: rule on the product's number n.
-- base price of one piece and pieces per shift are for a product of one box.
CREATE TEMP TABLE demo_optype (vid int, naimen int, role text, base_price numeric,
                               base_norma int, rule text) ON COMMIT DROP;
INSERT INTO demo_optype VALUES
    (1, 1, 'cut',    54, 48, 'n % 5 <> 0'),
    (4, 1, 'cut',    42, 40, 'n % 5 = 2'),
    (5, 1, 'cut',    27, 64, 'n % 7 = 4'),
    (6, 0, 'weld',  195, 12, 'n % 3 <> 2'),
    (7, 0, 'weld',   84, 24, 'n % 6 = 3'),
    (2, 0, 'paint',  78, 32, 'n % 3 <> 0'),
    (3, 0, 'paint',  70, 28, 'n % 3 = 0'),
    (8, 0, 'asm',   300,  8, 'n % 3 = 1'),
    (9, 0, 'asm',    48, 40, 'n % 4 = 1');

CREATE TEMP TABLE demo_prod ON COMMIT DROP AS
SELECT g.id, g.s_code::int AS n, g.massa, g.id_class_item,
       i.b_excluded = 1 AS excluded
FROM cmn_gds_and_srv.gds_and_srv g
JOIN cmn_classifier.item i ON i.id = g.id_class_item
WHERE g.id >= 10000;

INSERT INTO accounts_dep.oper (vid, naimen, i_id, cena_new)
SELECT t.vid,
       CASE WHEN t.vid = 6 THEN p.n % 2 ELSE t.naimen END,
       p.id, 0
FROM demo_prod p
JOIN demo_optype t ON
       (t.rule = 'n % 5 <> 0' AND p.n % 5 <> 0)
    OR (t.rule = 'n % 5 = 2'  AND p.n % 5 = 2)
    OR (t.rule = 'n % 7 = 4'  AND p.n % 7 = 4)
    OR (t.rule = 'n % 3 <> 2' AND p.n % 3 <> 2)
    OR (t.rule = 'n % 6 = 3'  AND p.n % 6 = 3)
    OR (t.rule = 'n % 3 <> 0' AND p.n % 3 <> 0)
    OR (t.rule = 'n % 3 = 0'  AND p.n % 3 = 0)
    OR (t.rule = 'n % 3 = 1'  AND p.n % 3 = 1)
    OR (t.rule = 'n % 4 = 1'  AND p.n % 4 = 1)
ORDER BY p.n, t.vid;

-- The lowest price and its norm of every ordinary operation.
CREATE TEMP TABLE demo_oper ON COMMIT DROP AS
SELECT o.id, o.vid, o.i_id, t.role, p.excluded,
       round(t.base_price * (0.6 + 0.4 * p.massa) * (0.85 + 0.3 * random()::numeric), 2) AS price,
       greatest(2, round(t.base_norma / (0.6 + 0.4 * p.massa)))::int AS norma
FROM accounts_dep.oper o
JOIN demo_prod p ON p.id = o.i_id
JOIN demo_optype t ON t.vid = o.vid
WHERE o.id >= 10000;

-- One to three norm rows: the base norm at the lowest price, higher norms
-- paid a little more per piece and with a bonus.
INSERT INTO accounts_dep.norm (o_id, norma, prize, price)
SELECT o.id,
       round(o.norma * (1 + 0.25 * (k - 1)))::int,
       5 * (k - 1),
       round(o.price * (1 + 0.05 * (k - 1)), 2)::float8
FROM demo_oper o
CROSS JOIN generate_series(1, 3) k
WHERE k <= 1 + o.id % 3
ORDER BY o.id, k;

-- The price list's own price, as kept for the spreadsheet of operations.
UPDATE accounts_dep.oper o SET cena_new = d.price FROM demo_oper d WHERE d.id = o.id;


------------------------------------------------------------------------------
-- The days of work
------------------------------------------------------------------------------

-- Days off and holidays as the production calendar has them.
CREATE TEMP TABLE demo_day ON COMMIT DROP AS
SELECT c.d,
       c.kind IN ('O', 'H') AS weekend,
       (c.d - DATE '2000-01-03') / 7 AS week
FROM accounts_dep.calendar(
        least(CURRENT_DATE - 60, (date_trunc('month', CURRENT_DATE) - interval '1 month')::date),
        CURRENT_DATE + 1) c;

-- Every worker on every day: his shift that week and whether he came.
-- Teams 0,1 work shift 1, teams 2,3 shift 2 and team 4 the night shift 3.
CREATE TEMP TABLE demo_wd ON COMMIT DROP AS
SELECT w.id AS w_id, w.role, dd.d, dd.weekend,
       CASE (w.team + dd.week) % 5 WHEN 0 THEN 1 WHEN 1 THEN 1
                                   WHEN 2 THEN 2 WHEN 3 THEN 2 ELSE 3 END AS smena,
       random() AS r_work, random() AS r_n, random() AS r_h
FROM demo_w w CROSS JOIN demo_day dd;

ALTER TABLE demo_wd ADD COLUMN present boolean;
UPDATE demo_wd SET present =
       (NOT weekend AND r_work > 0.06)
    OR (weekend AND smena = 1 AND r_work < 0.2)
    OR (d = CURRENT_DATE AND r_work > 0.12);
-- Nobody works after his dismissal.
UPDATE demo_wd x SET present = false
  FROM accounts_dep.person p WHERE p.id = x.w_id AND x.d > p.d_fire;

-- Absences of the last full month: a vacation, a sick leave and a day nobody explained. The
-- workers do not come on those days (entered at the end, as the clerk does).
CREATE TEMP TABLE demo_absent ON COMMIT DROP AS
WITH m AS (SELECT (date_trunc('month', CURRENT_DATE) - interval '1 month')::date AS d1)
SELECT w.id AS w_id, g::date AS d, a.code
FROM m, (VALUES (2, 'ОТ', 6, 19), (8, 'Б', 21, 25)) a(ord, code, from_day, to_day)
JOIN demo_w w ON w.ord = a.ord
CROSS JOIN LATERAL generate_series(m.d1 + a.from_day, m.d1 + a.to_day, interval '1 day') g
UNION ALL
SELECT w.id, (SELECT min(g::date) FROM generate_series(m.d1 + 9, m.d1 + 15, interval '1 day') g
              WHERE extract(isodow FROM g) < 6), 'НН'
FROM m, demo_w w WHERE w.ord = 3;
UPDATE demo_wd h SET present = false FROM demo_absent a WHERE a.w_id = h.w_id AND a.d = h.d;

-- Piece work: how many operations and hours in the shift; overtime (shift 4)
-- now and then after a weekday shift, and always for a few today.
CREATE TEMP TABLE demo_entry ON COMMIT DROP AS
SELECT w_id, role, d, weekend, smena,
       1 + least(2, floor(r_n * 2.4))::int AS n,
       CASE WHEN r_h < 0.08 THEN 10 WHEN r_h < 0.11 THEN 12 ELSE 8 END AS hours
FROM demo_wd
WHERE role IN ('cut', 'weld', 'paint', 'asm') AND present
UNION ALL
SELECT w_id, role, d, weekend, 4, 1, 2 + floor(r_h * 3)::int
FROM demo_wd
WHERE role IN ('cut', 'weld', 'paint', 'asm') AND present
  AND ((NOT weekend AND r_n > 0.93) OR (d = CURRENT_DATE AND w_id % 6 = 0));

-- Distinct operations of the worker's trade for each entry.
CREATE TEMP TABLE demo_pick ON COMMIT DROP AS
SELECT e.*, o.id AS o_id, o.i_id, o.vid, o.price, o.norma,
       row_number() OVER (PARTITION BY e.w_id, e.d, e.smena ORDER BY o.id) AS k
FROM demo_entry e
CROSS JOIN LATERAL (
    SELECT x.id, x.i_id, x.vid, x.price, x.norma
    FROM demo_oper x
    WHERE x.role = e.role AND NOT x.excluded
    ORDER BY random()
    LIMIT e.n
) o;


------------------------------------------------------------------------------
-- Journal
------------------------------------------------------------------------------

-- Piece work. Price: list price, double on a day off, then 1.2 in the night
-- shift or 1.5 in overtime. Hours of the shift split over its operations.
-- Rows of the last days are mostly still unconfirmed.
INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "time",
                                vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
SELECT r.w_id, r.i_id, r.o_id, r.cena, r.kol_vo,
       CASE WHEN random() < 0.12 THEN least(r.kol_vo, 1 + floor(random() * 3)) ELSE 0 END,
       r.d, r.smena, r.color, r.t,
       least(localtimestamp - interval '5 minutes',
             r.d + make_interval(hours => CASE r.smena WHEN 1 THEN 16 WHEN 2 THEN 23
                                                       WHEN 3 THEN 31 ELSE 20 END,
                                 mins => floor(random() * 120)::int)),
       CASE WHEN r.d >= CURRENT_DATE - 2 THEN (CASE WHEN random() < 0.25 THEN 'ok' ELSE 'no' END)
            WHEN random() < 0.04 THEN 'no'
            WHEN random() < 0.18 THEN 'да'
            ELSE 'ok' END,
       0, 0, 0, 0, 0, 0
FROM (
    SELECT s.*,
           greatest(1, round(s.norma * s.t / 8.0 * (0.8 + 0.4 * random()::numeric))) AS kol_vo
    FROM (
        SELECT p.*,
               p.hours / p.n + CASE WHEN p.k <= p.hours % p.n THEN 1 ELSE 0 END AS t,
               round(p.price * (CASE WHEN p.weekend THEN 2 ELSE 1 END)
                             * (CASE p.smena WHEN 3 THEN 1.2 WHEN 4 THEN 1.5 ELSE 1 END), 4)::float8
                   AS cena,
               CASE WHEN p.vid IN (2, 3)
                    THEN (ARRAY[1, 1, 9016, 9005, 7035, 3020, 5015, 6005, 1015])[1 + floor(random() * 9)::int]
                    ELSE 0 END AS color
        FROM demo_pick p
    ) s
) r
ORDER BY r.d, r.smena, r.w_id, r.k;

-- What the helpers, the painting operators and the maintenance staff do on
-- the days they come: helpers mostly help on journal rows, sometimes in the
-- brigade, otherwise cleaning and upkeep by the hour.
ALTER TABLE demo_wd ADD COLUMN job text;
UPDATE demo_wd SET job = CASE
        WHEN role = 'aux' THEN (CASE WHEN r_h < 0.6 THEN 'help' WHEN r_h < 0.75 THEN 'brigade'
                                     ELSE 'upkeep' END)
        WHEN role = 'oper' THEN 'operator'
        WHEN role = 'mech' THEN 'upkeep'
        END
WHERE present;

-- Helpers (operation 7779): one or two rows of the shift served, paid 0.7 of
-- the hourly earnings of the row served; the row's product, date, shift and
-- colour.
INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "time",
                                vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
SELECT h.w_id, x.i_id, 7779,
       round(x.hrs * round(((x.kol_vo - x.brak) * x.cena::numeric * 0.7) / x."time", 2), 2)::float8,
       1, 0, h.d, h.smena, x.color, x.hrs,
       least(localtimestamp - interval '4 minutes', x.vvod + interval '3 minutes'),
       x.ok, 0, 0, 0, 0, 0, 0
FROM demo_wd h
CROSS JOIN LATERAL (
    SELECT y.*, CASE WHEN count(*) OVER () = 1 THEN 8 ELSE 4 END AS hrs
    FROM (
        SELECT DISTINCT ON (s.i_id, s.color) s.*
        FROM accounts_dep.smena s
        WHERE s.data = h.d AND s.smena = h.smena AND s.o_id >= 10000 AND s."time" > 0
        ORDER BY s.i_id, s.color, random()
    ) y
    ORDER BY random()
    LIMIT 2
) x
WHERE h.job = 'help';

-- Brigade helpers (7781): 0.7 of the shift's hourly earnings, 8 hours.
INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "time",
                                vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
SELECT h.w_id, 7781, 7781, round(8 * round(x.money / x.hrs, 2) * 0.7, 2)::float8,
       1, 0, h.d, h.smena, 7781, 8,
       least(localtimestamp - interval '3 minutes', h.d + interval '17 hours'),
       CASE WHEN h.d >= CURRENT_DATE - 2 THEN 'no' ELSE 'ok' END, 0, 0, 0, 0, 0, 0
FROM demo_wd h
CROSS JOIN LATERAL (
    SELECT sum((s.kol_vo - s.brak) * s.cena::numeric) AS money, sum(s."time") AS hrs
    FROM accounts_dep.smena s
    WHERE s.data = h.d AND s.smena = h.smena AND s."time" > 0 AND s.o_id >= 10000
) x
WHERE h.job = 'brigade' AND x.hrs > 0;

-- Painting operators (7780): 1.2 of the hourly earnings of the shift's
-- painting, 8 hours.
INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "time",
                                vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
SELECT h.w_id, 7780, 7780, round(8 * round(x.money / x.hrs, 2) * 1.2, 2)::float8,
       1, 0, h.d, h.smena, 7780, 8,
       least(localtimestamp - interval '3 minutes', h.d + interval '17 hours 30 minutes'),
       CASE WHEN h.d >= CURRENT_DATE - 2 THEN 'no' ELSE 'ok' END, 0, 0, 0, 0, 0, 0
FROM demo_wd h
CROSS JOIN LATERAL (
    SELECT sum((s.kol_vo - s.brak) * s.cena::numeric) AS money, sum(s."time") AS hrs
    FROM accounts_dep.smena s
    JOIN accounts_dep.oper o ON o.id = s.o_id
    WHERE s.data = h.d AND s.smena = h.smena AND s."time" > 0 AND o.vid IN (2, 3)
) x
WHERE h.job = 'operator' AND x.hrs > 0;


------------------------------------------------------------------------------
-- Hourly work: maintenance works (7777) and average piece rate (7778)
------------------------------------------------------------------------------

-- Maintenance staff and helpers on upkeep, mostly against the shop-wide group;
-- piece workers kept off piece work get the average piece rate.
-- Price of an hour: the norm price, double on a day off, 1.2 at night.
INSERT INTO accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price,
                                  i_holiday, i_night)
SELECT f.id_nom, f.id_o, f.w_id, f.d, extract(month FROM f.d), extract(year FROM f.d), 1, f.cnt,
       round(n.price::numeric * (CASE WHEN f.weekend THEN 2 ELSE 1 END)
                              * (CASE WHEN f.night = 1 THEN 1.2 ELSE 1 END), 2),
       CASE WHEN f.weekend THEN 1 ELSE 0 END, f.night
FROM (
    SELECT h.w_id, h.d, h.weekend, 7777 AS id_o,
           CASE WHEN h.role = 'aux' THEN 4 + floor(h.r_n * 5)::int ELSE 8 END AS cnt,
           CASE WHEN h.smena = 3 THEN 1 ELSE 0 END AS night,
           CASE WHEN h.r_n < 0.6 THEN 1 ELSE 2 + floor(h.r_h * 97)::int % 6 END AS id_nom
    FROM demo_wd h
    WHERE h.job = 'upkeep'
    UNION ALL
    SELECT h.w_id, h.d, h.weekend, 7778, 8,
           CASE WHEN h.smena = 3 THEN 1 ELSE 0 END,
           2 + least(5, floor(h.r_n * 6))::int
    FROM demo_wd h
    WHERE h.role IN ('cut', 'weld', 'paint', 'asm') AND NOT h.present AND NOT h.weekend
      AND h.r_h < 0.7
      AND NOT EXISTS (SELECT 1 FROM demo_absent a WHERE a.w_id = h.w_id AND a.d = h.d)
    UNION ALL
    -- a couple of hours of upkeep after the shift, now and then
    SELECT h.w_id, h.d, h.weekend, 7777, 2, 0, 1
    FROM demo_wd h
    WHERE h.role IN ('cut', 'weld', 'asm') AND h.present AND NOT h.weekend AND h.r_work > 0.97
) f
JOIN accounts_dep.norm n ON n.o_id = f.id_o
ORDER BY f.d, f.w_id;

-- The average piece rate of every month loaded, as the month's calculation
-- sets it: the worker's piece-work money per hour of that month, 1.2 at
-- night, double on a day off.
DO $$
DECLARE
    m record;
BEGIN
    FOR m IN
        SELECT DISTINCT i_mnth AS mm, i_year AS yy,
               CASE WHEN i_mnth = 12 THEN 1 ELSE i_mnth + 1 END AS mm2,
               CASE WHEN i_mnth = 12 THEN i_year + 1 ELSE i_year END AS yy2
        FROM accounts_dep.fatigue
    LOOP
        EXECUTE 'UPDATE accounts_dep.fatigue f SET price=coalesce((select case when '
             || 'coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else  coalesce(sum((s.kol_vo-s.brak)'
             || '*((s.cena+s.cena*f.i_night*0.2)*(case when f.i_holiday = 0 then 1 else 2 end)))'
             || '/sum(time),0)::numeric(10,2) end as price  from accounts_dep.smena s, '
             || 'accounts_dep.izdel gas, accounts_dep.person p where  s.data<''01.'
             || m.mm2 || '.' || m.yy2 || ''' and s.data>=''01.' || m.mm || '.' || m.yy
             || ''' and p.id=s.w_id and p.id=f.id_p group by p.id order by fio),0) where i_mnth = '
             || m.mm || ' and i_year = ' || m.yy || ' and id_o =7778';
    END LOOP;
END
$$;


------------------------------------------------------------------------------
-- Hours timesheet, built from the records
------------------------------------------------------------------------------

-- Piece work: one row per worker, month and shift; each day the hours of his
-- rows in that shift, empty where he has none.
-- Hourly work: one row per worker, month, kind, night flag and group (shift 0).
DO $$
DECLARE
    cols text;
    piece text;
    hourly text;
BEGIN
    SELECT string_agg('d' || k, ', ' ORDER BY k),
           string_agg(format('sum(s."time") FILTER (WHERE extract(day FROM s.data) = %s)', k),
                      ', ' ORDER BY k),
           string_agg(format('sum(f.cnt) FILTER (WHERE extract(day FROM f.d_date) = %s)', k),
                      ', ' ORDER BY k)
    INTO cols, piece, hourly
    FROM generate_series(1, 31) k;

    EXECUTE format(
        'INSERT INTO accounts_dep.h_tabel (w_id, month, year, smena, %s) '
        'SELECT s.w_id, extract(month FROM s.data), extract(year FROM s.data), s.smena, %s '
        'FROM accounts_dep.smena s '
        'GROUP BY s.w_id, extract(year FROM s.data), extract(month FROM s.data), s.smena '
        'ORDER BY 3, 2, 1, 4', cols, piece);

    EXECUTE format(
        'INSERT INTO accounts_dep.h_tabel (w_id, month, year, i_type, i_night, id_nom, %s) '
        'SELECT f.id_p, f.i_mnth, f.i_year, f.id_o, f.i_night, f.id_nom, %s '
        'FROM accounts_dep.fatigue f '
        'GROUP BY f.id_p, f.i_year, f.i_mnth, f.id_o, f.i_night, f.id_nom '
        'ORDER BY 3, 2, 1, 4, 5, 6', cols, hourly);
END
$$;


------------------------------------------------------------------------------
-- The legal timesheet: hiring dates and the absences of the last full month
------------------------------------------------------------------------------

-- Everybody hired before the months of the demo.
UPDATE accounts_dep.person SET d_hire = DATE '2018-02-01' + (id % 9) * 181
WHERE d_hire IS NULL;

INSERT INTO accounts_dep.absence (w_id, d_date, code)
SELECT w_id, d, code FROM demo_absent ORDER BY w_id, d;

COMMIT;

ANALYZE accounts_dep.person, accounts_dep.vid_oper, accounts_dep.oper, accounts_dep.norm,
        accounts_dep.smena, accounts_dep.fatigue, accounts_dep.h_tabel,
        cmn_classifier.item, cmn_gds_and_srv.gds_and_srv;
