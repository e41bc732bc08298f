-- Person logins the tests log in as, one per role, made once per test server (cluster-wide).
-- t_nobody holds no role of the program; t_worker_page is the worker page's server; t_password must give its password (see scripts/pg);
-- t_all holds all four (the screen tests log in with every word; the word's role is then the one
-- the connection acts in).
SET client_min_messages = warning;
DO $$
DECLARE
    r record;
BEGIN
    IF to_regrole('tabel_t_password') IS NULL THEN
        CREATE ROLE tabel_t_password NOLOGIN;
    END IF;
    FOR r IN SELECT * FROM (VALUES ('t_office', 'tabel_office'), ('t_foreman', 'tabel_foreman'),
                                   ('t_storekeeper', 'tabel_storekeeper'),
                                   ('t_service', 'tabel_service'), ('t_nobody', NULL),
                                   ('t_worker_page', 'tabel_worker_page'),
                                   ('t_password', 'tabel_office'), ('t_all', 'tabel_office'),
                                   ('t_all', 'tabel_foreman'), ('t_all', 'tabel_storekeeper'),
                                   ('t_all', 'tabel_service')) v(login, grp) LOOP
        IF to_regrole(r.login) IS NULL THEN
            EXECUTE format('CREATE ROLE %I LOGIN IN ROLE tabel_person', r.login);
        END IF;
        IF r.grp IS NOT NULL THEN
            EXECUTE format('GRANT %I TO %I', r.grp, r.login);
        END IF;
    END LOOP;
    GRANT tabel_t_password TO t_password;
END
$$;
