#include "support/server_reuse.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "ado/ado.h"

namespace nfpa::test::server {

namespace {

// The functions a keeper's session creates for itself (temporary, so that the database holds
// nothing it would not hold fresh; a session's temporary objects are in its own schema).
//
// nfpa_state() describes what a test may change: per object of the public schema its
// definition (functions as pg_get_functiondef writes them, relations with their columns,
// indexes, views and sequences, constraints, triggers, rules, types), the schemas, per table a
// hash of its rows in their stored order and per sequence where it stands. Two databases with
// the same state look the same to a test, down to the order of rows read without ORDER BY.
constexpr const char* kState = R"(
CREATE FUNCTION pg_temp.nfpa_state() RETURNS TABLE(kind text, name text, state text)
LANGUAGE plpgsql AS $$
DECLARE
  r record;
BEGIN
  RETURN QUERY
    SELECT 'function', p.oid::regprocedure::text, pg_get_functiondef(p.oid)
      FROM pg_proc p WHERE p.pronamespace = 'public'::regnamespace AND p.prokind IN ('f', 'p')
    UNION ALL
    SELECT 'routine', p.oid::regprocedure::text, p.prokind::text
      FROM pg_proc p WHERE p.pronamespace = 'public'::regnamespace AND p.prokind NOT IN ('f', 'p')
    UNION ALL
    SELECT 'relation', c.relname::text, c.relkind::text || ' ' || concat_ws(' ',
             (SELECT string_agg(format('%s %s %s %s %s', a.attname, format_type(a.atttypid, a.atttypmod),
                                       a.attnotnull, a.attidentity::text || a.attgenerated::text,
                                       pg_get_expr(d.adbin, d.adrelid)), ', ' ORDER BY a.attnum)
                FROM pg_attribute a
                LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
               WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped),
             CASE WHEN c.relkind IN ('v', 'm') THEN pg_get_viewdef(c.oid) END,
             CASE WHEN c.relkind = 'i' THEN pg_get_indexdef(c.oid) END,
             (SELECT format('%s %s %s %s %s %s %s', s.seqtypid::regtype, s.seqstart, s.seqincrement,
                            s.seqmax, s.seqmin, s.seqcache, s.seqcycle)
                FROM pg_sequence s WHERE s.seqrelid = c.oid))
      FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace
    UNION ALL
    SELECT 'constraint', format('%s %s', n.conrelid::regclass, n.conname), pg_get_constraintdef(n.oid)
      FROM pg_constraint n WHERE n.connamespace = 'public'::regnamespace
    UNION ALL
    SELECT 'trigger', format('%s %s', t.tgrelid::regclass, t.tgname), pg_get_triggerdef(t.oid)
      FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid
     WHERE NOT t.tgisinternal AND c.relnamespace = 'public'::regnamespace
    UNION ALL
    SELECT 'rule', format('%s %s', w.ev_class::regclass, w.rulename), pg_get_ruledef(w.oid)
      FROM pg_rewrite w JOIN pg_class c ON c.oid = w.ev_class
     WHERE w.rulename <> '_RETURN' AND c.relnamespace = 'public'::regnamespace
    UNION ALL
    SELECT 'type', t.typname::text, t.typtype::text
      FROM pg_type t WHERE t.typnamespace = 'public'::regnamespace AND t.typrelid = 0
       AND t.typelem = 0
    UNION ALL
    SELECT 'schema', s.nspname::text, ''
      FROM pg_namespace s
     WHERE s.nspname NOT IN ('pg_catalog', 'information_schema', 'pg_toast')
       AND s.nspname NOT LIKE 'pg\_temp\_%' AND s.nspname NOT LIKE 'pg\_toast\_temp\_%';
  FOR r IN SELECT c.oid, c.relname, c.relkind FROM pg_class c
            WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'S') LOOP
    kind := CASE r.relkind WHEN 'r' THEN 'rows' ELSE 'counter' END;
    name := r.relname;
    IF r.relkind = 'r' THEN
      EXECUTE format('SELECT md5(string_agg(t::text, E''\n'' ORDER BY t.ctid)) FROM public.%I t',
                     r.relname) INTO state;
    ELSE
      EXECUTE format('SELECT last_value || '' '' || is_called FROM public.%I', r.relname)
        INTO state;
    END IF;
    RETURN NEXT;
  END LOOP;
END $$
)";

// nfpa_snapshot() keeps the state of the fresh clone and a copy of every table's rows.
constexpr const char* kSnapshot = R"(
CREATE FUNCTION pg_temp.nfpa_snapshot() RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  r record;
BEGIN
  CREATE TEMP TABLE nfpa_pristine AS SELECT * FROM pg_temp.nfpa_state();
  CREATE TEMP TABLE nfpa_copies (relname text, copy text);
  FOR r IN SELECT c.relname, row_number() OVER (ORDER BY c.relname) AS n FROM pg_class c
            WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r' LOOP
    EXECUTE format('CREATE TEMP TABLE nfpa_copy_%s AS SELECT * FROM public.%I ORDER BY ctid',
                   r.n, r.relname);
    INSERT INTO nfpa_copies VALUES (r.relname, 'nfpa_copy_' || r.n);
  END LOOP;
END $$
)";

// nfpa_restore() brings the database back to the snapshot once the test's connections have
// left, and answers what still differs ('' for nothing) or why it could not.
constexpr const char* kRestore = R"(
CREATE FUNCTION pg_temp.nfpa_restore() RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  r record;
  changed text[];
  waited int := 0;
BEGIN
  -- The test closed its connections, but a server process leaves a moment after its client.
  LOOP
    PERFORM pg_stat_clear_snapshot();
    EXIT WHEN NOT EXISTS (SELECT FROM pg_stat_activity WHERE datname = current_database()
                             AND pid <> pg_backend_pid() AND backend_type = 'client backend');
    IF waited >= 500 THEN
      RETURN 'another connection is still open';
    END IF;
    PERFORM pg_sleep(0.01);
    waited := waited + 1;
  END LOOP;
  CREATE TEMP TABLE nfpa_now ON COMMIT DROP AS SELECT * FROM pg_temp.nfpa_state();
  -- Functions: those that differ from the snapshot go (a replaced body, one a test added), and
  -- the snapshot's come back as they were.
  FOR r IN SELECT n.name FROM nfpa_now n
            WHERE n.kind = 'function' AND NOT EXISTS (SELECT FROM nfpa_pristine p
                   WHERE p.kind = n.kind AND p.name = n.name AND p.state = n.state) LOOP
    EXECUTE 'DROP FUNCTION ' || r.name;
  END LOOP;
  FOR r IN SELECT p.state FROM nfpa_pristine p
            WHERE p.kind = 'function' AND NOT EXISTS (SELECT FROM nfpa_now n
                   WHERE n.kind = p.kind AND n.name = p.name AND n.state = p.state) LOOP
    EXECUTE r.state;
  END LOOP;
  -- Tables: those whose rows changed, with those that refer to them, are emptied and refilled
  -- from the snapshot in its order; foreign keys are not checked while they are.
  SELECT array_agg(p.name) INTO changed FROM nfpa_pristine p JOIN nfpa_now n USING (kind, name)
   WHERE p.kind = 'rows' AND p.state IS DISTINCT FROM n.state;
  IF changed IS NOT NULL THEN
    WITH RECURSIVE closure(rel) AS (
      SELECT c.oid FROM pg_class c
       WHERE c.relnamespace = 'public'::regnamespace AND c.relname = ANY (changed)
      UNION
      SELECT k.conrelid FROM pg_constraint k JOIN closure ON k.confrelid = closure.rel
       WHERE k.contype = 'f')
    SELECT array_agg(c.relname) INTO changed FROM closure JOIN pg_class c ON c.oid = closure.rel;
    PERFORM set_config('session_replication_role', 'replica', true);
    EXECUTE (SELECT 'TRUNCATE ' || string_agg(format('public.%I', t), ', ') FROM unnest(changed) t);
    FOR r IN SELECT k.relname, k.copy FROM nfpa_copies k WHERE k.relname = ANY (changed) LOOP
      EXECUTE format('INSERT INTO public.%I OVERRIDING SYSTEM VALUE SELECT * FROM pg_temp.%I',
                     r.relname, r.copy);
    END LOOP;
    PERFORM set_config('session_replication_role', 'origin', true);
  END IF;
  -- Identity counters.
  FOR r IN SELECT p.name, split_part(p.state, ' ', 1)::bigint AS value,
                  split_part(p.state, ' ', 2)::boolean AS called
             FROM nfpa_pristine p JOIN nfpa_now n USING (kind, name)
            WHERE p.kind = 'counter' AND p.state IS DISTINCT FROM n.state LOOP
    PERFORM setval(format('public.%I', r.name), r.value, r.called);
  END LOOP;
  -- Whatever differs still was not the work of a test this knows how to take back.
  RETURN coalesce((SELECT string_agg(format('%s %s', kind, name), ', ')
            FROM nfpa_pristine p FULL JOIN pg_temp.nfpa_state() n USING (kind, name)
           WHERE p.state IS DISTINCT FROM n.state OR p.name IS NULL OR n.name IS NULL), '');
EXCEPTION WHEN OTHERS THEN
  RETURN SQLERRM;
END $$
)";

// A database a test of this process had, with the session that keeps its snapshot.
struct Kept {
  std::string name;
  Content content;
  std::unique_ptr<Connection> keeper;
  bool inUse = true;
};

class Pool {
 public:
  std::string acquire(Content content) {
    std::lock_guard lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end();) {
      if (it->inUse || it->content != content) {
        ++it;
      } else if (restored(*it)) {
        it->inUse = true;
        return it->name;
      } else {
        it->keeper.reset();
        forget(it->name);
        it = kept_.erase(it);
      }
    }
    const std::string name = createDatabase(content);
    if (made_[static_cast<int>(content)]++ == 0) return name;
    try {
      auto keeper = std::make_unique<Connection>(withDatabase(*configured(), name));
      keeper->Open();
      for (const char* function : {kState, kSnapshot, kRestore}) keeper->execute(function);
      keeper->execute("SELECT pg_temp.nfpa_snapshot()");
      kept_.push_back({name, content, std::move(keeper)});
    } catch (...) {
      dropDatabase(name);
      throw;
    }
    // Registered once the drivers are in use, so that it runs before what they hold goes.
    if (!clearedAtExit_) std::atexit([] { pool().clear(); });
    clearedAtExit_ = true;
    return name;
  }

  void release(const std::string& name, bool connectionKept) {
    std::lock_guard lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->name != name) continue;
      if (!connectionKept) {
        it->inUse = false;  // brought back when the next test asks for it, if one does
        return;
      }
      kept_.erase(it);
      break;
    }
    forget(name);
  }

  static Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: the atexit handler may outlive statics
    return *p;
  }

 private:
  static bool restored(Kept& k) {
    try {
      auto answer = k.keeper->execute("SELECT pg_temp.nfpa_restore()");
      return answer && !answer->rows.empty() &&
             (answer->rows[0][0].isNull() || toText(answer->rows[0][0]).empty());
    } catch (const std::exception&) {
      return false;
    }
  }

  static void forget(const std::string& name) {
    try {
      dropDatabase(name);
    } catch (const std::exception&) {
      // Left for the server's owner: the next run's names differ.
    }
  }

  void clear() {
    std::lock_guard lock(mutex_);
    for (Kept& k : kept_) {
      k.keeper.reset();
      forget(k.name);
    }
    kept_.clear();
  }

  std::mutex mutex_;
  std::vector<Kept> kept_;
  int made_[3] = {};
  bool clearedAtExit_ = false;
};

}  // namespace

std::string acquireDatabase(Content content) {
  return Pool::pool().acquire(content);
}

void releaseDatabase(const std::string& name, bool connectionKept) {
  Pool::pool().release(name, connectionKept);
}

}  // namespace nfpa::test::server
