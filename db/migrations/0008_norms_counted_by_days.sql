-- Tabel: the month's norm of hours counted from the numbers of working and shortened days.
--
-- A worker's norm is the sum, over the working (W) and shortened (S) days of the month within
-- his employment and not taken by an absence that reduces the norm, of his day's hours (a fifth
-- of his week, an hour less on a shortened day, never below 0). Summed day by day it paired
-- every worker with every day and worked out the hours in exact numbers for each pair, which
-- was most of what a month's timesheet waited for from the server. The day's hours are the same
-- for every working day of one worker, and for every shortened day: the norm is the working
-- days' hours times their number plus the shortened days' hours times theirs, exactly the same
-- sum. A worker employed the whole month without such absences has the month's numbers of
-- days; the others are counted day by day, as before.
--
-- Applied by tabel db init and upgrade after the earlier files; harmless to run again.

SET client_encoding = 'UTF8';
SET client_min_messages = warning;

CREATE OR REPLACE FUNCTION accounts_dep.norm_hours(y integer, m integer)
RETURNS TABLE (w_id integer, norm numeric)
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
#variable_conflict use_column
BEGIN
RETURN QUERY
WITH b AS (SELECT make_date(y, m, 1) AS d1, (make_date(y, m, 1) + interval '1 month')::date AS d2),
cal AS MATERIALIZED (SELECT c.d, c.kind FROM b, accounts_dep.calendar(b.d1, b.d2) c
                      WHERE c.kind IN ('W', 'S')),
month_days AS (SELECT count(*) FILTER (WHERE cal.kind = 'W') AS working,
                      count(*) FILTER (WHERE cal.kind = 'S') AS shortened
                 FROM cal),
away AS (SELECT a.w_id, a.d_date
           FROM b, accounts_dep.absence a
           JOIN accounts_dep.absence_kind k ON k.code = a.code
          WHERE k.reduces_norm AND a.d_date >= b.d1 AND a.d_date < b.d2
          GROUP BY a.w_id, a.d_date),
staff AS (SELECT p.id, p.week_hours, p.d_hire, p.d_fire,
                 (p.d_hire IS NULL OR p.d_hire <= b.d1) AND (p.d_fire IS NULL OR p.d_fire >= b.d2)
                 AND NOT EXISTS (SELECT 1 FROM away x WHERE x.w_id = p.id) AS whole
            FROM accounts_dep.person p CROSS JOIN b
           WHERE (p.d_hire IS NULL OR p.d_hire < b.d2) AND (p.d_fire IS NULL OR p.d_fire >= b.d1)),
days AS (SELECT s.id, s.week_hours,
                CASE WHEN s.whole THEN md.working ELSE c.working END AS working,
                CASE WHEN s.whole THEN md.shortened ELSE c.shortened END AS shortened
           FROM staff s CROSS JOIN month_days md
           LEFT JOIN LATERAL (
                SELECT count(*) FILTER (WHERE cal.kind = 'W') AS working,
                       count(*) FILTER (WHERE cal.kind = 'S') AS shortened
                  FROM cal
                 WHERE NOT s.whole
                   AND (s.d_hire IS NULL OR cal.d >= s.d_hire)
                   AND (s.d_fire IS NULL OR cal.d <= s.d_fire)
                   AND NOT EXISTS (SELECT 1 FROM away x
                                    WHERE x.w_id = s.id AND x.d_date = cal.d)) c ON true)
SELECT days.id,
       (greatest(days.week_hours / 5, 0) * days.working
        + greatest(days.week_hours / 5 - 1, 0) * days.shortened)::numeric(8, 2)
  FROM days
 ORDER BY days.id;
END
$$;
