#!/usr/bin/env bash
# The backup of the package against the test server: tabel-backup on a copy of the template with
# journal rows, history and a closed month; the copy restored into new empty databases, by
# tabel-restore and by the manual page's createdb + pg_restore, and compared with the original
# table by table, with its triggers, owners and grants; the restored database still refuses
# changes to the closed month. Then the retention, a dump that fails half written, bad settings,
# and the restores tabel-restore refuses (a database that is not empty, a dump of data only); a
# file named relative to the caller's folder.
#   tests/backup_check.sh SOURCE_DIR
# Needs TABEL_TEST_HOST (the server's socket directory) and TABEL_TEST_TEMPLATE, as scripts/test
# sets them; connects as the superuser sys.
set -euo pipefail
src=${1:?source directory}
backup="$src/packaging/tabel-backup"
restore="$src/packaging/tabel-restore"
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -n "${TABEL_TEST_HOST:-}" ]] \
  || fail "TABEL_TEST_HOST is not set; run the tests through scripts/test"
template=${TABEL_TEST_TEMPLATE:-tabel_template}
template_shared=${TABEL_TEST_TEMPLATE_SHARED:-}
for tool in psql pg_dump pg_restore createdb; do
  command -v "$tool" >/dev/null || fail "$tool is missing (postgresql-client)"
done

export LC_ALL=C.UTF-8 PGHOST=$TABEL_TEST_HOST PGPORT=5432 PGUSER=sys
unset PGDATABASE PGSERVICE PGPASSWORD PGOPTIONS
export PGAPPNAME=tst_backup
prefix="t_backup_$$"
work=$(mktemp -d /tmp/tabel-backup.XXXXXX)
cleanup() {
  psql -X -A -t -d postgres -c "SELECT format('DROP DATABASE %I WITH (FORCE)', datname)
                                FROM pg_database WHERE datname LIKE '${prefix}%'" 2>/dev/null \
    | while read -r drop; do psql -X -q -d postgres -c "$drop" >/dev/null 2>&1 || true; done
  psql -X -q -d postgres -c "DROP ROLE IF EXISTS ${prefix}_gone" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

q() { local db=$1; shift; psql -X -q -A -t -v ON_ERROR_STOP=1 -d "$db" "$@"; }
newdb() { q postgres -c "CREATE DATABASE \"$1\"${2:+ TEMPLATE \"$2\"}"; }
# Runs a command, keeping its exit code in rc and its error output in err.
run() { rc=0; err=$("$@" 2>&1 >"$work/out") || rc=$?; }
backup_with() { TABEL_BACKUP_CONFIG="$work/config" run "$backup"; }
config() { printf '%s\n' "$@" >"$work/config"; }
dumps() { (cd "$1" && ls -1 -- *.dump 2>/dev/null) || true; }

# Rows of every table of the program and of the shared directories, each table as its row count
# and a digest of its rows; the sequences' positions.
contents() {
  local db=$1 t
  for t in $(q "$db" -c "SELECT format('%I.%I', schemaname, tablename) FROM pg_tables
                         WHERE schemaname NOT IN ('pg_catalog', 'information_schema')
                         ORDER BY 1"); do
    echo "$t $(q "$db" -c "SELECT count(*) || ' ' || coalesce(md5(string_agg(t::text, ','
                                  ORDER BY t::text)), '-') FROM $t t")"
  done
  q "$db" -c "SELECT format('%I.%I', schemaname, sequencename), last_value
              FROM pg_sequences ORDER BY 1"
}
# What the server enforces: triggers, owners and grants of tables, views, sequences, functions
# and schemas (in the order of their names: keys differ after a restore). Grants sorted, and
# spelled out where they are the default: a grant equal to the default is not dumped.
guards() {
  q "$1" <<'SQL'
SELECT c.oid::regclass, t.tgname, t.tgenabled, pg_get_triggerdef(t.oid)
FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid
WHERE NOT t.tgisinternal ORDER BY c.oid::regclass::text, t.tgname;
SELECT c.oid::regclass, c.relkind, c.relowner::regrole,
       (SELECT string_agg(a::text, ' ' ORDER BY a::text)
        FROM unnest(coalesce(c.relacl,
                             acldefault(CASE c.relkind WHEN 'S' THEN 's' ELSE 'r' END::"char",
                                        c.relowner))) a)
FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE n.nspname !~ '^pg_' AND n.nspname <> 'information_schema' ORDER BY c.oid::regclass::text;
SELECT p.oid::regprocedure, p.proowner::regrole, p.prosecdef, p.proconfig,
       (SELECT string_agg(a::text, ' ' ORDER BY a::text)
        FROM unnest(coalesce(p.proacl, acldefault('f', p.proowner))) a)
FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
WHERE n.nspname !~ '^pg_' AND n.nspname <> 'information_schema'
ORDER BY p.oid::regprocedure::text;
SELECT a.attrelid::regclass, a.attname, a.attacl
FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE a.attacl IS NOT NULL AND n.nspname !~ '^pg_' AND n.nspname <> 'information_schema'
ORDER BY a.attrelid::regclass::text, a.attname;
SELECT nspname, nspowner::regrole,
       (SELECT string_agg(a::text, ' ' ORDER BY a::text)
        FROM unnest(coalesce(nspacl, acldefault('n', nspowner))) a)
FROM pg_namespace WHERE nspname !~ '^pg_' AND nspname <> 'information_schema' ORDER BY 1;
SQL
}
same() {
  local what=$1 a=$2 b=$3
  diff <(echo "$a") <(echo "$b") >"$work/diff" || fail "$what differ:
$(head -n 40 "$work/diff")"
}
empty_db() {
  [[ $(q "$1" -c "SELECT (SELECT count(*) FROM pg_namespace WHERE nspname !~ '^pg_'
                          AND nspname NOT IN ('information_schema', 'public'))
                       + (SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace)
                  ") == 0 ]]
}

# A shop's month: the journal (October closed, November open), hourly entries, timesheet rows,
# changes and deletions that the history records, values with quotes, semicolons and newlines.
fill() {
  q "$1" <<'SQL' >/dev/null
INSERT INTO accounts_dep.person (fio, s_staffpos_hl) VALUES
    ('Иванов И.И.', 'Сборка'), ('Д''Артаньян Ш.', E'Покраска;\nвторая смена'),
    ('Петров П.П.', NULL);
INSERT INTO cmn_classifier.item (s_code, s_caption) VALUES ('010', 'Столы "Эконом"');
INSERT INTO cmn_gds_and_srv.gds_and_srv (s_code, s_caption, massa, id_class_item)
SELECT '1', 'Стол; DROP TABLE x', 1.5, max(id) FROM cmn_classifier.item;
INSERT INTO accounts_dep.vid_oper (vid) VALUES ('Сборка');
INSERT INTO accounts_dep.oper (vid, i_id, cena_new)
SELECT max(v.id), max(g.id), 12.5 FROM accounts_dep.vid_oper v, cmn_gds_and_srv.gds_and_srv g;
INSERT INTO accounts_dep.norm (o_id, norma, prize, price)
SELECT max(id), 40, 10, 12.5 FROM accounts_dep.oper;
INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, ok)
SELECT p.id, (SELECT max(id) FROM cmn_gds_and_srv.gds_and_srv),
       (SELECT max(id) FROM accounts_dep.oper), 12.5, g % 9 + 1, g % 2,
       date '2026-10-01' + (g % 61), g % 3 + 1, CASE WHEN g % 4 = 0 THEN 'ok' ELSE 'no' END
FROM generate_series(1, 120) g, accounts_dep.person p;
UPDATE accounts_dep.smena SET kol_vo = kol_vo + 1 WHERE id % 10 = 0;
DELETE FROM accounts_dep.smena WHERE id % 17 = 0;
INSERT INTO accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price)
SELECT 1, 7777, p.id, date '2026-10-01' + g, extract(month FROM date '2026-10-01' + g),
       2026, 8, 300
FROM generate_series(0, 45, 5) g, accounts_dep.person p;
INSERT INTO accounts_dep.h_tabel (w_id, month, year, smena, d1, d2, d31)
SELECT p.id, m, 2026, 1, 8, NULL, 4 FROM accounts_dep.person p, generate_series(10, 11) m;
SELECT accounts_dep.close_month(2026, 10, 'x', null);
SQL
}

# Changes the restored database must refuse (the closed month) and accept (the open one).
closed_month_holds() {
  local db=$1 stmt history
  for stmt in \
      "UPDATE accounts_dep.smena SET kol_vo = kol_vo + 1 WHERE data = date '2026-10-05'" \
      "DELETE FROM accounts_dep.fatigue WHERE d_date = date '2026-10-06'" \
      "UPDATE accounts_dep.h_tabel SET d2 = 8 WHERE month = 10 AND year = 2026" \
      "INSERT INTO accounts_dep.smena (w_id, data, smena) VALUES (1, date '2026-10-31', 1)"; do
    run q "$db" -c "$stmt"
    ((rc)) && grep -Fq 'Месяц 10.2026 закрыт' <<<"$err" \
      || fail "$db accepted a change of the closed month ($stmt): $err"
  done
  history=$(q "$db" -c "SELECT count(*) FROM accounts_dep.change_log")
  q "$db" -c "UPDATE accounts_dep.smena SET kol_vo = kol_vo + 1
              WHERE id = (SELECT min(id) FROM accounts_dep.smena WHERE data >= date '2026-11-01')" \
    >/dev/null || fail "$db refused a change of the open month"
  # A new row gets a key of its own: the sequences came back with the rows.
  q "$db" -c "INSERT INTO accounts_dep.smena (w_id, data, smena) VALUES (1, date '2026-11-30', 1)" \
    >/dev/null || fail "$db refused a new journal row of the open month"
  [[ $(q "$db" -c "SELECT count(*) FROM accounts_dep.change_log") == $((history + 2)) ]] \
    || fail "$db wrote no history of the changes after the restore"
}

# ---- The round trip, on a database with the server's roles and on one without (shared user).
# Leaves the name of its database in orig.
round_trip() {
  local tpl=$1 tag=$2 file
  orig="${prefix}_${tag}"
  newdb "$orig" "$tpl"
  fill "$orig"
  [[ $(q "$orig" -c "SELECT count(*) FROM accounts_dep.closed_month") == 1 ]] \
    || fail "fixture: October is not closed"
  (($(q "$orig" -c "SELECT count(*) FROM accounts_dep.change_log") > 300)) \
    || fail "fixture: no history written"

  mkdir -p "$work/$tag"
  config "DATABASES=\"$orig\"" "KEEP=14" "DIR=$work/$tag/backups"
  backup_with
  ((rc == 0)) || fail "tabel-backup failed on $orig: $err"
  file=$(ls "$work/$tag/backups/${orig}_"*Z.dump)
  [[ $(wc -l <<<"$file") == 1 ]] || fail "one backup expected: $file"
  [[ $(basename "$file") =~ ^${orig}_[0-9]{8}T[0-9]{6}\.[0-9]{3}Z\.dump$ ]] \
    || fail "backup name $(basename "$file")"
  [[ $(stat -c %a "$file") == 600 && $(stat -c %a "$work/$tag/backups") == 700 ]] \
    || fail "backup modes: $(stat -c '%a %n' "$file" "$work/$tag/backups")"
  [[ -z $(find "$work/$tag/backups" -name '*.part') ]] || fail "temporary file left behind"

  local want_rows want_guards
  want_rows=$(contents "$orig")
  want_guards=$(guards "$orig")
  # By tabel-restore, and by hand as the manual page says.
  # A name that needs quoting everywhere it goes.
  newdb "${orig}_r1 'x"
  run "$restore" "$file" "${orig}_r1 'x"
  ((rc == 0)) || fail "tabel-restore failed: $err"
  grep -Fq "База ${orig}_r1 'x восстановлена" "$work/out" \
    || fail "tabel-restore said: $(cat "$work/out")"
  [[ $(q "${orig}_r1 'x" -c "SHOW datestyle") == "ISO, DMY" ]] \
    || fail "tabel-restore left the database's date style unset"
  newdb "${orig}_r2"
  pg_restore --exit-on-error --single-transaction -d "${orig}_r2" "$file" \
    || fail "createdb + pg_restore of the manual page failed"
  local restored=("${orig}_r1 'x" "${orig}_r2") r
  if [[ $tag == roles ]]; then
    # On a server without the roles, as the manual page says: no owners, no grants, then the
    # roles script gives both back.
    newdb "${orig}_r3"
    pg_restore --exit-on-error --single-transaction --no-owner --no-privileges \
      -d "${orig}_r3" "$file" || fail "pg_restore --no-owner --no-privileges failed"
    q "${orig}_r3" -f "$src/db/roles.sql" >/dev/null || fail "roles.sql on the restore failed"
    restored+=("${orig}_r3")
  fi
  for r in "${restored[@]}"; do
    same "rows of $r and $orig" "$want_rows" "$(contents "$r")"
    same "triggers, owners or grants of $r and $orig" "$want_guards" "$(guards "$r")"
    [[ $(q "$r" -c "SELECT count(*) FROM pg_trigger WHERE tgrelid = 'accounts_dep.smena'::regclass
                    AND tgname IN ('smena_closed_month', 'smena_history')") == 2 ]] \
      || fail "$r lacks the journal's triggers"
    closed_month_holds "$r"
  done
}

if [[ -n "$template_shared" ]]; then
  round_trip "$template_shared" shared
fi
round_trip "$template" roles
# Where the server holds the rights, the restore gives them back as they were.
r="${orig}_r1 'x"
while read -r check; do
  [[ $(q "$r" -c "SELECT $check") == t ]] || fail "$r: not $check"
done <<'EOF'
NOT has_table_privilege('tabel_foreman', 'accounts_dep.change_log', 'select')
has_table_privilege('tabel_office', 'accounts_dep.change_log', 'select')
NOT has_table_privilege('tabel_service', 'accounts_dep.change_log', 'insert')
NOT has_table_privilege('tabel_foreman', 'accounts_dep.smena', 'update')
has_column_privilege('tabel_storekeeper', 'accounts_dep.smena', 'ok', 'update')
NOT has_column_privilege('tabel_storekeeper', 'accounts_dep.smena', 'kol_vo', 'update')
NOT has_table_privilege('tabel_office', 'accounts_dep.closed_month', 'insert')
has_function_privilege('tabel_office', 'accounts_dep.close_month(integer,integer,text,jsonb)', 'execute')
NOT has_function_privilege('tabel_office', 'accounts_dep.open_month(integer,integer,text)', 'execute')
EOF
[[ $(q "$r" -c "SELECT relowner::regrole FROM pg_class
                WHERE oid = 'accounts_dep.smena'::regclass") == tabel_owner ]] || fail "$r: the journal does not belong to tabel_owner"

# ---- Retention: KEEP=2 after three runs leaves the two newest; other files stay.
dir="$work/keep"
mkdir -p "$dir"
touch "$dir/notes.txt" "$dir/${orig}_by_hand.dump" "$dir/${orig}x_20200101T000000.000Z.dump"
config "DATABASES=\"$orig\"" "KEEP=2" "DIR=$dir"
made=()
for i in 1 2 3; do
  before=$(dumps "$dir")
  backup_with
  ((rc == 0)) || fail "backup run $i failed: $err"
  made+=("$(comm -13 <(echo "$before") <(dumps "$dir") | head -n 1)")
done
[[ -n "${made[0]}" && -n "${made[2]}" ]] || fail "a run made no new backup"
ours=$(cd "$dir" && ls -1 -- "${orig}"_2*Z.dump)
[[ "$ours" == "${made[1]}"$'\n'"${made[2]}" ]] \
  || fail "KEEP=2 after three runs left: $ours (made: ${made[*]})"
for f in notes.txt "${orig}_by_hand.dump" "${orig}x_20200101T000000.000Z.dump"; do
  [[ -e "$dir/$f" ]] || fail "retention removed $f"
done

# ---- A dump that fails half written (the file size limit stops pg_dump in mid-write, as a full
# disk would): no file under a backup's name, nothing left over, the older backups kept.
before=$(cd "$dir" && ls -l --time-style=+%s)
rc=0
err=$(ulimit -c 0; ulimit -f 16; TABEL_BACKUP_CONFIG="$work/config" "$backup" 2>&1) || rc=$?
((rc != 0)) || fail "a dump cut off in mid-write exited 0"
grep -Fq "копия базы $orig не сделана, прежние копии сохранены" <<<"$err" \
  || fail "message of the failed dump: $err"
[[ $(cd "$dir" && ls -l --time-style=+%s) == "$before" ]] \
  || fail "the failed dump changed the backups: $(ls -la "$dir")"
[[ -z $(find "$dir" -name '*.part') ]] || fail "the failed dump left its temporary file"

# A database that does not exist: the run fails, the others of the list are still saved.
config "DATABASES=\"${prefix}_missing $orig\"" "KEEP=2" "DIR=$dir"
before=$(dumps "$dir")
backup_with
((rc != 0)) || fail "a missing database exited 0"
grep -Fq "копия базы ${prefix}_missing не сделана" <<<"$err" || fail "message: $err"
[[ -n $(comm -13 <(echo "$before") <(dumps "$dir")) ]] || fail "$orig not saved after the failure"
[[ -z $(find "$dir" -name "${prefix}_missing*") ]] || fail "a file of the missing database"

# Bad settings: refused with the setting's name, nothing made.
i=0
while IFS='|' read -r setting says; do
  i=$((i + 1))
  fresh="$work/bad$i"
  config "DATABASES=\"$orig\"" "KEEP=3" "DIR=$fresh" "$setting"
  backup_with
  ((rc == 1)) && grep -Fq -- "$says" <<<"$err" \
    || fail "setting $setting: exit $rc, said: $err"
  [[ ! -e "$fresh" ]] || fail "setting $setting: $fresh was made"
done <<'EOF'
KEEP=0|KEEP
KEEP=abc|KEEP
KEEP=|KEEP
DIR=backups|DIR
DATABASES=" "|DATABASES
DATABASES="a/b"|имя базы «a/b»
DATABASES="-x"|имя базы «-x»
EOF

# Started by root without PGUSER, pg_dump runs as the system user postgres (the Debian way).
if [[ $(id -u) -eq 0 ]] && id -u postgres >/dev/null 2>&1; then
  config "DATABASES=\"$orig\"" "KEEP=5" "DIR=$work/as_postgres"
  PGUSER='' backup_with
  ((rc == 0)) || fail "backup as postgres failed: $err"
  [[ $(stat -c %U "$work/as_postgres/$(dumps "$work/as_postgres")") == root ]] \
    || fail "the backup made as postgres does not belong to root"
fi

# ---- Restores that tabel-restore refuses, each leaving its target as it was.
file=$(ls "$dir/${made[2]}")
pg_dump -Fc -a -d "$orig" -f "$work/data_only.dump"
echo 'not a dump' >"$work/text.dump"
newdb "${prefix}_schema" "$template"
newdb "${prefix}_empty"
# A dump whose owner is a role the server no longer has (a restore on another server).
q postgres -c "CREATE ROLE ${prefix}_gone" >/dev/null
newdb "${prefix}_gone_src" "$template"
q "${prefix}_gone_src" -c "ALTER TABLE accounts_dep.person OWNER TO ${prefix}_gone"
pg_dump -Fc -d "${prefix}_gone_src" -f "$work/gone.dump"
q postgres -c "DROP DATABASE \"${prefix}_gone_src\"" -c "DROP ROLE ${prefix}_gone"

schema_rows=$(contents "${prefix}_schema")
orig_rows=$(contents "$orig")
while IFS='|' read -r dump target code says; do
  dump=${dump/FILE/$file}; dump=${dump/WORK/$work}
  target=${target/PREFIX/$prefix}; target=${target/ORIG/$orig}
  # Unquoted: the case without a database passes one argument.
  # shellcheck disable=SC2086
  run "$restore" $dump $target
  ((rc == code)) && grep -Fq -- "$says" <<<"$err" \
    || fail "tabel-restore $dump $target: exit $rc (not $code), said: $err"
done <<EOF
FILE|ORIG|1|База $orig не пуста: восстанавливайте в новую пустую базу (createdb
FILE|PREFIX_schema|1|База ${prefix}_schema не пуста: восстанавливайте в новую пустую базу (createdb
WORK/data_only.dump|PREFIX_schema|1|содержит только данные
WORK/data_only.dump|PREFIX_empty|1|содержит только данные
WORK/text.dump|PREFIX_empty|1|не является копией pg_dump в формате custom
WORK/gone.dump|PREFIX_empty|1|на сервере нет ролей: ${prefix}_gone
FILE|PREFIX_missing|1|база ${prefix}_missing не найдена: создайте пустую базу (createdb
WORK/none.dump|PREFIX_empty|1|не найден
FILE||2|Использование: tabel-restore ФАЙЛ БАЗА
EOF
# A file named relative to the folder tabel-restore is started in (it works from /).
newdb "${prefix}_relative"
rc=0
err=$(cd "$work" && "$restore" "keep/${made[2]}" "${prefix}_relative" 2>&1 >"$work/out") || rc=$?
((rc == 0)) && grep -Fq "База ${prefix}_relative восстановлена из keep/${made[2]}" "$work/out" \
  || fail "tabel-restore keep/${made[2]} from $work: exit $rc, said: $err"
same "rows of ${prefix}_relative and $orig" "$orig_rows" "$(contents "${prefix}_relative")"
same "rows of the refused target ${prefix}_schema" "$schema_rows" "$(contents "${prefix}_schema")"
same "rows of the refused target $orig" "$orig_rows" "$(contents "$orig")"
empty_db "${prefix}_empty" || fail "a refused restore wrote into ${prefix}_empty"
run "$restore" --help
((rc == 0)) && grep -Fq 'Использование' "$work/out" || fail "tabel-restore --help: $rc"

echo "backup and restore checked"
