-- Seedable generator of a large shop for the benchmarks: :workers workers, :products products
-- with two operations each, and :days days of journal ending today, about :per_day rows a day
-- spread over the four shifts. Run after db/schema.sql:
--   psql -v seed=0.42 -v workers=300 -v products=200 -v days=1825 -v per_day=550 -f ...
-- The generated years are history already: no history rows are written for them.
SET session_replication_role = replica;
SELECT setseed(:seed);

INSERT INTO accounts_dep.person(fio, s_staffpos_hl)
SELECT 'Работник ' || lpad(g::text, 4, '0') || ' Б.Б.', 'Цех ' || (g % 6 + 1)
FROM generate_series(1, :workers) g;

INSERT INTO cmn_classifier.item(s_caption, id_level, b_excluded)
SELECT 'Группа ' || g, 2, 0 FROM generate_series(1, 8) g;

INSERT INTO accounts_dep.vid_oper(vid)
SELECT 'Операция ' || g FROM generate_series(1, 10) g;

INSERT INTO cmn_gds_and_srv.gds_and_srv(s_caption, s_description, id_msm_bs, massa, id_class_item)
SELECT 'Изделие ' || lpad(g::text, 4, '0'), '', 6, 0,
       (SELECT min(id) FROM cmn_classifier.item WHERE s_caption LIKE 'Группа %') + g % 8
FROM generate_series(1, :products) g;

INSERT INTO accounts_dep.oper(vid, naimen, i_id, cena_new)
SELECT v.id, (p.id % 2)::smallint, p.id, 0
FROM cmn_gds_and_srv.gds_and_srv p
CROSS JOIN LATERAL (SELECT id FROM accounts_dep.vid_oper WHERE vid LIKE 'Операция %'
                    ORDER BY random() + p.id * 0 LIMIT 2) v
WHERE p.s_caption LIKE 'Изделие %';

INSERT INTO accounts_dep.norm(o_id, norma, prize, price)
SELECT id, 100, 0, round((1 + random() * 20)::numeric, 2) FROM accounts_dep.oper WHERE id >= 10000;

CREATE TEMP TABLE w AS SELECT id, row_number() OVER (ORDER BY id) n FROM accounts_dep.person;
CREATE TEMP TABLE o AS SELECT id, i_id, row_number() OVER (ORDER BY id) n FROM accounts_dep.oper
                       WHERE id >= 10000;

INSERT INTO accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "time",
                               vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use,
                               id_cons_use)
SELECT w.id, o.i_id, o.id, 1 + (r.k % 20), 5 + r.k % 40, (r.k % 7 = 0)::int, r.d,
       1 + r.k % 4, 0, 1 + r.k % 8, r.d, CASE WHEN r.k % 3 = 0 THEN 'no' ELSE 'ok' END,
       0, 0, 0, 0, 0, 0
FROM (SELECT current_date - (g / :per_day) AS d, (random() * 1000000)::int AS k
      FROM generate_series(0, :days * :per_day - 1) g) r
JOIN w ON w.n = 1 + r.k % :workers
JOIN o ON o.n = 1 + (r.k / 7) % (SELECT count(*) FROM o)
ORDER BY r.d;  -- a shop writes its journal day by day

-- Hourly entries: about a tenth as many as journal rows, maintenance works and average-rate
-- hours against the groups, some at night, weekends marked as days off.
CREATE TEMP TABLE g AS SELECT id, row_number() OVER (ORDER BY id) n FROM cmn_classifier.item
                       WHERE s_caption LIKE 'Группа %';
INSERT INTO accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price,
                                 i_holiday, i_night)
SELECT g.id, CASE WHEN r.k % 3 = 0 THEN 7778 ELSE 7777 END, w.id, r.d,
       extract(month FROM r.d), extract(year FROM r.d), 1, 1 + r.k % 8,
       round((50 + r.k % 150)::numeric, 2), (extract(isodow FROM r.d) >= 6)::int,
       (r.k % 5 = 0)::int
FROM (SELECT current_date - (gs / (:per_day / 10)) AS d, (random() * 1000000)::int AS k
      FROM generate_series(0, :days * (:per_day / 10) - 1) gs) r
JOIN w ON w.n = 1 + r.k % :workers
JOIN g ON g.n = 1 + (r.k / 11) % 8
ORDER BY r.d;

ANALYZE;
