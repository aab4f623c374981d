-- Server-side support of the NFPA reference database on PostgreSQL 15.
--
-- Runs after the schema and before the procedures (refdb/README.md, "On PostgreSQL"):
--   GETDATE()                      the date the procedures and the log writer write
--   nfpa_create_procedure(...)     turns a procedure, as the embedded engine stores it
--                                  (name, parameter list, body of statements with :name
--                                  parameters), into a PL/pgSQL function of the same name
--   nfpa_reset_identities()        moves every identity sequence past the ids already present
--                                  (the demo data inserts explicit ids)
-- Helpers start with nfpa_ as well. Every function is created with CREATE OR REPLACE, so the
-- file can run again on a database that has it.

-- The current local date and time, whole seconds, without time zone (the embedded engine's
-- GETDATE() answers 'YYYY-MM-DD HH:MM:SS').
CREATE OR REPLACE FUNCTION GETDATE() RETURNS timestamp without time zone
LANGUAGE sql VOLATILE AS $$
  SELECT date_trunc('second', clock_timestamp())::timestamp without time zone
$$;

-- The statements of a body: the text cut at every ';' (bodies hold none inside a literal),
-- each trimmed, the blank ones left out.
CREATE OR REPLACE FUNCTION nfpa_split_statements(p_body text) RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
  SELECT COALESCE(array_agg(btrim(s, E' \t\r\n') ORDER BY n), '{}')
    FROM unnest(string_to_array(COALESCE(p_body, ''), ';')) WITH ORDINALITY AS u(s, n)
   WHERE btrim(s, E' \t\r\n') <> ''
$$;

-- The main verb of a statement, upper case: its first word, or, for a statement that starts
-- with WITH, the first word after the list of common table expressions (the first of SELECT,
-- INSERT, UPDATE, DELETE, MERGE, VALUES, TABLE outside every parenthesis). Literals, quoted
-- names and comments are skipped.
CREATE OR REPLACE FUNCTION nfpa_main_verb(p_statement text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  s      text := COALESCE(p_statement, '');
  n      int  := length(s);
  i      int  := 1;
  depth  int  := 0;
  c      text;
  word   text;
  j      int;
  first  text;
BEGIN
  WHILE i <= n LOOP
    c := substr(s, i, 1);
    IF c = '''' OR c = '"' THEN
      j := strpos(substr(s, i + 1), c);
      IF j = 0 THEN EXIT; END IF;
      i := i + j + 1;
      -- a doubled quote continues the same literal
      CONTINUE;
    ELSIF c = '-' AND substr(s, i, 2) = '--' THEN
      j := strpos(substr(s, i), E'\n');
      IF j = 0 THEN EXIT; END IF;
      i := i + j;
    ELSIF c = '/' AND substr(s, i, 2) = '/*' THEN
      j := strpos(substr(s, i + 2), '*/');
      IF j = 0 THEN EXIT; END IF;
      i := i + j + 3;
    ELSIF c = '(' THEN
      depth := depth + 1;
      i := i + 1;
    ELSIF c = ')' THEN
      depth := depth - 1;
      i := i + 1;
    ELSIF c ~ '[A-Za-z_]' THEN
      word := upper(substring(substr(s, i) FROM '^[A-Za-z_][A-Za-z_0-9$]*'));
      i := i + length(word);
      IF depth = 0 THEN
        IF first IS NULL THEN
          first := word;
          IF first <> 'WITH' THEN
            RETURN first;
          END IF;
        ELSIF word IN ('SELECT', 'INSERT', 'UPDATE', 'DELETE', 'MERGE', 'VALUES', 'TABLE') THEN
          RETURN word;
        END IF;
      END IF;
    ELSE
      i := i + 1;
    END IF;
  END LOOP;
  RETURN first;
END
$$;

-- The parameter names of a procedure, in call order: the comma-separated list trimmed, the
-- empty elements left out.
CREATE OR REPLACE FUNCTION nfpa_parameter_names(p_parameters text) RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
  SELECT COALESCE(array_agg(btrim(s) ORDER BY n), '{}')
    FROM unnest(string_to_array(COALESCE(p_parameters, ''), ',')) WITH ORDINALITY AS u(s, n)
   WHERE btrim(s) <> ''
$$;

-- A statement of a body with its named parameters as positional ones: every ":name" of a
-- declared parameter (the name whole, in any case, the colon not part of a "::" cast) becomes
-- "$k", k its position in the list.
CREATE OR REPLACE FUNCTION nfpa_positional(p_statement text, p_names text[]) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  s text := p_statement;
  k int;
BEGIN
  FOR k IN 1 .. COALESCE(array_length(p_names, 1), 0) LOOP
    s := regexp_replace(s, '(^|[^:]):' || p_names[k] || '\M', '\1$' || k, 'gi');
  END LOOP;
  RETURN s;
END
$$;

-- The common type of the types the server inferred for one parameter in several statements:
-- character types give text; numbers give the widest (integer < bigint < numeric, and numeric
-- for any fraction); a mix of kinds keeps the first non-text type, which the statements that
-- compare with a column need (a text parameter compared with an integer column does not even
-- prepare), and a notice says so.
CREATE OR REPLACE FUNCTION nfpa_common_type(p_types regtype[], p_what text) RETURNS regtype
LANGUAGE plpgsql AS $$
DECLARE
  t        regtype;
  kinds    text[] := '{}';
  result   regtype;
  integral regtype;
BEGIN
  IF p_types IS NULL OR cardinality(p_types) = 0 THEN
    RETURN 'text'::regtype;
  END IF;
  FOREACH t IN ARRAY p_types LOOP
    IF t IN ('text'::regtype, 'character varying'::regtype, 'character'::regtype, 'name'::regtype) THEN
      kinds := kinds || 'text'::text;
    ELSIF t IN ('smallint'::regtype, 'integer'::regtype, 'bigint'::regtype) THEN
      kinds := kinds || 'integral'::text;
      IF integral IS NULL OR t = 'bigint'::regtype OR (t = 'integer'::regtype AND integral = 'smallint'::regtype) THEN
        integral := t;
      END IF;
    ELSIF t IN ('numeric'::regtype, 'real'::regtype, 'double precision'::regtype) THEN
      kinds := kinds || 'fraction'::text;
    ELSE
      kinds := kinds || t::text;
      result := COALESCE(result, t);
    END IF;
  END LOOP;
  IF 'fraction' = ANY (kinds) THEN
    result := COALESCE(result, 'numeric'::regtype);
  ELSIF 'integral' = ANY (kinds) THEN
    result := COALESCE(result, CASE WHEN integral = 'smallint'::regtype THEN 'integer'::regtype ELSE integral END);
  END IF;
  IF result IS NULL THEN
    RETURN 'text'::regtype;
  END IF;
  IF 'text' = ANY (kinds) THEN
    RAISE NOTICE '%: used both as text and as %; declared %', p_what, result, result;
  END IF;
  RETURN result;
END
$$;

-- Creates (or replaces) the function p_name from a procedure as the embedded engine stores it:
-- p_parameters the parameter names in call order, separated by commas (empty or null: none),
-- p_body the statements, each ending in ';', with the parameters as :name.
--
-- The function takes one unnamed argument per parameter, of the type the server infers from
-- the statements (each statement is prepared on its own, the parameters it does not use left
-- out; the types of several statements are merged by nfpa_common_type; a parameter whose type
-- no statement determines is text). Called as NAME('1', 'x', NULL), untyped literals, the
-- server converts each argument to its parameter's type.
--
-- It answers what the engine answers: the result set of the first statement that produces one
-- (a SELECT, VALUES or TABLE, also after a WITH list; WITH ... INSERT/UPDATE/DELETE answers
-- nothing), with that statement's column names (lower case) and types, learnt by the server
-- from a temporary view over the statement; without such a statement it RETURNS void. The
-- statements run in order inside the function (so inside the caller's transaction, all or
-- nothing); SELECTs after the first run as PERFORM; #variable_conflict use_column keeps the
-- output column names from shadowing table columns.
--
-- A statement the server cannot describe at creation (a table that does not exist, a type
-- error) does not stop the creation: the function is still made, with that statement as it
-- stands, and a NOTICE names the statement and the server's message. Its parameters take the
-- types other statements give them (text otherwise). When that statement is the one that would
-- answer, nothing about its columns can be known, so the function RETURNS void and runs it as
-- PERFORM: a call then fails with the server's own message at the statement, exactly where the
-- engine fails, instead of at creation. Create the procedure again once the objects it needs
-- exist.
CREATE OR REPLACE FUNCTION nfpa_create_procedure(p_name text, p_parameters text, p_body text)
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  names      text[] := nfpa_parameter_names(p_parameters);
  nparams    int    := COALESCE(array_length(names, 1), 0);
  statements text[];
  stmt       text;
  verbs      text[] := '{}';
  found_types regtype[][];
  per_param  regtype[];
  ptypes     regtype[] := '{}';
  probe      text[];
  masked     text;
  used       boolean[];
  inferred   regtype[];
  k          int;
  i          int;
  m          int;
  tries      int;
  msg        text;
  undescribed boolean[] := '{}';
  answer_at  int;
  columns    text := NULL;
  sig        text := '';
  code       text := '';
  fn         regprocedure;
  pairs      text[] := '{}';
BEGIN
  IF p_name IS NULL OR p_name !~ '^[A-Za-z_][A-Za-z_0-9]*$' THEN
    RAISE EXCEPTION 'nfpa_create_procedure: invalid procedure name %', quote_literal(COALESCE(p_name, 'NULL'));
  END IF;
  FOR k IN 1 .. nparams LOOP
    IF names[k] !~ '^[A-Za-z_][A-Za-z_0-9]*$' THEN
      RAISE EXCEPTION 'nfpa_create_procedure: invalid parameter name % of %', quote_literal(names[k]), p_name;
    END IF;
  END LOOP;

  statements := nfpa_split_statements(p_body);
  FOR i IN 1 .. COALESCE(array_length(statements, 1), 0) LOOP
    statements[i] := nfpa_positional(statements[i], names);
    verbs := verbs || nfpa_main_verb(statements[i]);
    undescribed := undescribed || false;
  END LOOP;

  -- Parameter types, statement by statement. "pairs" collects 'k:type' for every parameter
  -- a statement determines.
  FOR i IN 1 .. COALESCE(array_length(statements, 1), 0) LOOP
    probe := '{}';
    FOR k IN 1 .. nparams LOOP
      -- A parameter the statement does not use is declared text: it takes no part.
      probe := probe || CASE WHEN statements[i] ~ ('\$' || k || '(?![0-9])') THEN 'unknown' ELSE 'text' END;
    END LOOP;
    -- The server cannot type a parameter from a null test ($1 IS NULL) and gives up on the
    -- whole statement when that comes before the use that would type it, so the types are
    -- learnt from the statement with its null tests made TRUE; a parameter still untyped is
    -- text, as the engine would bind a literal nobody compares with anything.
    masked := regexp_replace(statements[i], '\$([0-9]+)\s+IS\s+(NOT\s+)?NULL\M', 'TRUE', 'gi');
    tries := 0;
    LOOP
      tries := tries + 1;
      BEGIN
        EXECUTE format('PREPARE nfpa_probe%s AS %s',
                       CASE WHEN nparams > 0 THEN '(' || array_to_string(probe, ', ') || ')' ELSE '' END,
                       masked);
        SELECT parameter_types INTO inferred FROM pg_prepared_statements WHERE name = 'nfpa_probe';
        DEALLOCATE nfpa_probe;
        EXIT;
      EXCEPTION WHEN OTHERS THEN
        GET STACKED DIAGNOSTICS msg = MESSAGE_TEXT;
        m := substring(msg FROM '^could not determine data type of parameter \$([0-9]+)')::int;
        IF m IS NOT NULL AND tries <= nparams + 1 AND probe[m] = 'unknown' THEN
          probe[m] := 'text';
        ELSE
          inferred := NULL;
          EXIT;
        END IF;
      END;
    END LOOP;
    -- The statement as written, with those types: it must prepare, or it is one the server
    -- cannot describe now.
    IF inferred IS NOT NULL THEN
      FOR k IN 1 .. nparams LOOP
        IF probe[k] = 'unknown' THEN
          probe[k] := inferred[k]::text;
          pairs := pairs || (k || ':' || inferred[k]::text);
        END IF;
      END LOOP;
      BEGIN
        EXECUTE format('PREPARE nfpa_probe%s AS %s',
                       CASE WHEN nparams > 0 THEN '(' || array_to_string(probe, ', ') || ')' ELSE '' END,
                       statements[i]);
        DEALLOCATE nfpa_probe;
      EXCEPTION WHEN OTHERS THEN
        GET STACKED DIAGNOSTICS msg = MESSAGE_TEXT;
        inferred := NULL;
      END;
    END IF;
    IF inferred IS NULL THEN
      undescribed[i] := true;
      RAISE NOTICE '%: statement % cannot be described now (%); it runs as written when called',
                   p_name, i, msg;
    END IF;
  END LOOP;

  FOR k IN 1 .. nparams LOOP
    per_param := '{}';
    FOR i IN 1 .. COALESCE(array_length(pairs, 1), 0) LOOP
      IF split_part(pairs[i], ':', 1)::int = k THEN
        per_param := per_param || split_part(pairs[i], ':', 2)::regtype;
      END IF;
    END LOOP;
    ptypes := ptypes || nfpa_common_type(per_param, p_name || ' parameter ' || names[k]);
  END LOOP;

  -- The statement that answers, and its columns.
  FOR i IN 1 .. COALESCE(array_length(statements, 1), 0) LOOP
    IF verbs[i] IN ('SELECT', 'VALUES', 'TABLE') THEN
      answer_at := i;
      EXIT;
    END IF;
  END LOOP;
  IF answer_at IS NOT NULL AND NOT undescribed[answer_at] THEN
    stmt := statements[answer_at];
    FOR k IN REVERSE nparams .. 1 LOOP
      stmt := regexp_replace(stmt, '\$' || k || '(?![0-9])', 'CAST(NULL AS ' || ptypes[k]::text || ')', 'g');
    END LOOP;
    BEGIN
      EXECUTE 'CREATE TEMPORARY VIEW nfpa_probe_view AS ' || stmt;
      SELECT string_agg(quote_ident(a.attname) || ' ' || format_type(a.atttypid, NULL), ', ' ORDER BY a.attnum)
        INTO columns
        FROM pg_attribute a
       WHERE a.attrelid = 'nfpa_probe_view'::regclass AND a.attnum > 0 AND NOT a.attisdropped;
      DROP VIEW nfpa_probe_view;
    EXCEPTION WHEN OTHERS THEN
      GET STACKED DIAGNOSTICS msg = MESSAGE_TEXT;
      RAISE NOTICE '%: the columns of statement % cannot be learnt now (%); the function answers nothing',
                   p_name, answer_at, msg;
      columns := NULL;
    END;
    IF columns IS NULL THEN
      undescribed[answer_at] := true;
    END IF;
  END IF;

  -- The function.
  FOR k IN 1 .. nparams LOOP
    sig := sig || CASE WHEN k > 1 THEN ', ' ELSE '' END || ptypes[k]::text;
  END LOOP;
  code := E'#variable_conflict use_column\nBEGIN\n';
  -- A procedure that writes takes the database's write lock first and keeps it to the end of
  -- its transaction, as the embedded engine's bodies do (BEGIN IMMEDIATE): procedures look the
  -- ids they have just written up by the values written, and two calls writing the same values
  -- at once would otherwise each find the row the other committed. A transaction that took the
  -- lock shared with the keys of everything it writes (the component's registration) says so in
  -- nfpa.keyed_write, and its procedures leave the lock as it is: writers of other keys go on
  -- beside it, while a writer without keys still waits for it whole.
  IF verbs && ARRAY['INSERT', 'UPDATE', 'DELETE', 'MERGE'] THEN
    code := code || E'IF current_setting(''nfpa.keyed_write'', true) IS DISTINCT FROM ''on'' THEN\n'
                 || E'  PERFORM pg_advisory_xact_lock(571512);\nEND IF;\n';
  END IF;
  FOR i IN 1 .. COALESCE(array_length(statements, 1), 0) LOOP
    IF i = answer_at AND columns IS NOT NULL THEN
      code := code || 'RETURN QUERY ' || statements[i] || E';\n';
    ELSIF verbs[i] IN ('SELECT', 'VALUES', 'TABLE') THEN
      code := code || 'PERFORM NULL FROM (' || statements[i] || E') nfpa_discarded;\n';
    ELSE
      code := code || statements[i] || E';\n';
    END IF;
  END LOOP;
  code := code || E'END\n';

  FOR fn IN SELECT p.oid::regprocedure
              FROM pg_proc p
             WHERE p.proname = lower(p_name)
               AND p.pronamespace = current_schema()::regnamespace
  LOOP
    EXECUTE 'DROP FUNCTION ' || fn::text;
  END LOOP;

  EXECUTE format('CREATE FUNCTION %I(%s) RETURNS %s LANGUAGE plpgsql VOLATILE AS %L',
                 lower(p_name), sig,
                 CASE WHEN columns IS NULL THEN 'void' ELSE 'TABLE(' || columns || ')' END,
                 code);
END
$$;

-- Moves the sequence of every identity column of the public schema past the largest id its
-- table holds (an empty table starts again at 1), so that the ids the database assigns after
-- rows inserted with explicit ids (the demo data) do not collide with them.
CREATE OR REPLACE FUNCTION nfpa_reset_identities() RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  c   record;
  top bigint;
BEGIN
  FOR c IN SELECT n.nspname, t.relname, a.attname
             FROM pg_attribute a
             JOIN pg_class t     ON t.oid = a.attrelid
             JOIN pg_namespace n ON n.oid = t.relnamespace
            WHERE a.attidentity IN ('a', 'd')
              AND n.nspname = 'public'
              AND t.relkind IN ('r', 'p')
              AND NOT a.attisdropped
  LOOP
    EXECUTE format('SELECT max(%I) FROM %I.%I', c.attname, c.nspname, c.relname) INTO top;
    PERFORM setval(pg_get_serial_sequence(format('%I.%I', c.nspname, c.relname), c.attname),
                   COALESCE(top, 1), top IS NOT NULL);
  END LOOP;
END
$$;
