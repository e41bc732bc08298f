#pragma once

// The statements of person logins, shared by the workstation's data layer and the server's
// program: the list read from the catalogue and the database's administration functions.
namespace loginsql {

// Direct members of tabel_person with their group roles among the program's, in its order.
inline const char *const ListSql = R"(SELECT p.rolname AS login, p.rolcanlogin AS active,
       coalesce(p.rolvaliduntil < now(), false) AS expired,
       to_char(p.rolvaliduntil, 'DD.MM.YYYY') AS valid_until,
       array_to_string(ARRAY(
           SELECT g.rolname FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
           WHERE m.member = p.oid
             AND g.rolname IN ('tabel_office', 'tabel_foreman', 'tabel_storekeeper',
                               'tabel_service', 'tabel_worker_page')
           ORDER BY array_position(ARRAY['tabel_office', 'tabel_foreman', 'tabel_storekeeper',
                                         'tabel_service', 'tabel_worker_page']::name[],
                                   g.rolname)), ',') AS roles
FROM pg_roles p
WHERE EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles t ON t.oid = m.roleid
              WHERE m.member = p.oid AND t.rolname = 'tabel_person')
ORDER BY p.rolname)";

// The roles travel as one text of keys split on the server: keys never hold a comma.
inline const char *const CreateSql =
    "SELECT accounts_dep.admin_create_login(:login, :verifier, string_to_array(:roles, ','))";
inline const char *const SetRolesSql =
    "SELECT accounts_dep.admin_set_roles(:login, string_to_array(:roles, ','))";
inline const char *const SetPasswordSql =
    "SELECT accounts_dep.admin_set_password(:login, :verifier)";
inline const char *const SetActiveSql = "SELECT accounts_dep.admin_set_active(:login, :active)";

}  // namespace loginsql
