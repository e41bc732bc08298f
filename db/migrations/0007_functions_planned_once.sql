-- Tabel: the production calendar, the month's norms, the unified timesheet's cells and the
-- month's findings planned once per session instead of at every call.
--
-- A function in SQL that sets its own search_path is never folded into the statement that calls
-- it: the server plans its body afresh at each call, which took longer than running it (the
-- calendar of one day: 0.6 ms, of which 0.1 ms is its work). The same body in PL/pgSQL keeps its
-- plan for the session. The bodies are taken as they stand, so that what the functions return
-- stays exactly what it was; a column of a table still wins over a parameter of the same name,
-- as it does in SQL.
--
-- Applied by tabel db init and upgrade; harmless to run again (a function already in PL/pgSQL is
-- left alone, and one made again in SQL by an earlier file run again is turned again).

SET client_encoding = 'UTF8';
SET client_min_messages = warning;

DO $migration$
DECLARE
    f record;
BEGIN
    FOR f IN
        SELECT p.proname, pg_get_function_arguments(p.oid) AS args,
               pg_get_function_result(p.oid) AS result, p.prosrc
          FROM pg_catalog.pg_proc p
          JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
         WHERE n.nspname = 'accounts_dep'
           AND p.proname IN ('calendar', 'norm_hours', 't13_cells', 'month_findings_rows',
                             'month_findings')
           AND p.prolang = (SELECT l.oid FROM pg_catalog.pg_language l WHERE l.lanname = 'sql')
    LOOP
        EXECUTE format(
            'CREATE OR REPLACE FUNCTION accounts_dep.%I(%s) RETURNS %s LANGUAGE plpgsql STABLE '
            'SET search_path = pg_catalog, pg_temp AS %L',
            f.proname, f.args, f.result,
            E'#variable_conflict use_column\nBEGIN\nRETURN QUERY\n'
                || rtrim(btrim(f.prosrc, E' \t\r\n'), E'; \t\r\n') || E';\nEND');
    END LOOP;
END
$migration$;
