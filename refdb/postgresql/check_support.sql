-- Functions of the psql check (check.sh), loaded into the check's own database only.

CREATE TABLE nfpa_check_results (label text, problems text[]);

-- Two values of a JSON answer alike: numbers alike to within a millionth (the server keeps
-- NUMERIC(15,2) as 1850.50 where the engine answers the double 1850.5), texts equal (the
-- server's timestamps as the engine writes them, with a blank between date and time), nulls
-- null. A number and a text are never alike.
CREATE FUNCTION nfpa_check_alike(a json, b json) RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF json_typeof(a) = 'number' AND json_typeof(b) = 'number' THEN
    RETURN abs(a::text::numeric - b::text::numeric) <= 0.000001 * greatest(1, abs(b::text::numeric));
  ELSIF json_typeof(a) = 'string' AND json_typeof(b) = 'string' THEN
    RETURN regexp_replace(a #>> '{}', '^(\d{4}-\d\d-\d\d)T(\d\d:\d\d:\d\d)$', '\1 \2')
         = regexp_replace(b #>> '{}', '^(\d{4}-\d\d-\d\d)T(\d\d:\d\d:\d\d)$', '\1 \2');
  END IF;
  RETURN json_typeof(a) = json_typeof(b) AND json_typeof(a) IN ('null', 'boolean') AND a::text = b::text;
END
$$;

-- The rows of a query as a JSON array of arrays, the values in column order.
CREATE FUNCTION nfpa_check_rows(p_query text) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
  objects json;
BEGIN
  EXECUTE 'SELECT json_agg(r) FROM (' || p_query || ') r' INTO objects;
  RETURN (SELECT COALESCE(json_agg((SELECT json_agg(e.value ORDER BY e.n)
                                      FROM json_each(o.obj) WITH ORDINALITY e(key, value, n))
                                   ORDER BY o.n), '[]'::json)
            FROM json_array_elements(COALESCE(objects, '[]'::json)) WITH ORDINALITY o(obj, n));
END
$$;

-- The answer of a call "SELECT * FROM NAME(...)": the function's result column names in
-- order and its rows; a function returning void answers no result set (null columns).
CREATE FUNCTION nfpa_check_answer(p_call text) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
  fname  text := lower(substring(p_call FROM '^SELECT \* FROM (\w+)\('));
  f      pg_proc;
  cols   json;
BEGIN
  SELECT * INTO f FROM pg_proc WHERE proname = fname AND pronamespace = 'public'::regnamespace;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'function % does not exist', fname;
  END IF;
  IF f.prorettype = 'void'::regtype THEN
    EXECUTE p_call;
    RETURN json_build_object('columns', NULL, 'rows', '[]'::json);
  END IF;
  SELECT json_agg(f.proargnames[i] ORDER BY i) INTO cols
    FROM generate_subscripts(f.proargmodes, 1) i
   WHERE f.proargmodes[i] = 't';
  RETURN json_build_object('columns', cols, 'rows', nfpa_check_rows(p_call));
END
$$;

-- What differs between an expected and a found answer ({"columns": [...], "rows": [[...]]}).
CREATE FUNCTION nfpa_check_diff(p_what text, p_expected json, p_found json, p_columns boolean)
RETURNS text[] LANGUAGE plpgsql AS $$
DECLARE
  problems text[] := '{}';
  er json; fr json;
  i int; j int;
BEGIN
  IF p_columns AND (p_expected -> 'columns')::text IS DISTINCT FROM (p_found -> 'columns')::text THEN
    problems := problems || format('%s: columns %s, expected %s', p_what, p_found -> 'columns', p_expected -> 'columns');
  END IF;
  IF json_array_length(p_expected -> 'rows') <> json_array_length(p_found -> 'rows') THEN
    RETURN problems || format('%s: rows %s, expected %s', p_what, p_found -> 'rows', p_expected -> 'rows');
  END IF;
  FOR i IN 0 .. json_array_length(p_expected -> 'rows') - 1 LOOP
    er := p_expected -> 'rows' -> i;
    fr := p_found -> 'rows' -> i;
    IF json_array_length(er) <> json_array_length(fr) THEN
      problems := problems || format('%s: row %s is %s, expected %s', p_what, i + 1, fr, er);
      CONTINUE;
    END IF;
    FOR j IN 0 .. json_array_length(er) - 1 LOOP
      IF NOT nfpa_check_alike(fr -> j, er -> j) THEN
        problems := problems || format('%s: row %s is %s, expected %s', p_what, i + 1, fr, er);
        EXIT;
      END IF;
    END LOOP;
  END LOOP;
  RETURN problems;
END
$$;

-- One case: on the demo data as loaded (identities where the demo leaves them), the setup
-- statements, the call and the follow-up queries; then everything is taken back and the
-- answers compared with the engine's (p_expected: {"answer": ..., "after": [...]} or
-- {"error": TEXT, "after": [...]}).
CREATE FUNCTION nfpa_check_case(p_label text, p_setup text[], p_call text, p_after text[], p_expected text)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  expected json := p_expected::json;
  answer   json;
  after    json[] := '{}';
  err      text;
  s        text;
  problems text[] := '{}';
  i        int;
BEGIN
  BEGIN
    PERFORM nfpa_reset_identities();
    FOREACH s IN ARRAY p_setup LOOP
      EXECUTE s;
    END LOOP;
    BEGIN
      answer := nfpa_check_answer(p_call);
    EXCEPTION WHEN OTHERS THEN
      GET STACKED DIAGNOSTICS err = MESSAGE_TEXT;
    END;
    FOREACH s IN ARRAY p_after LOOP
      after := after || json_build_object('rows', nfpa_check_rows(s));
    END LOOP;
    RAISE EXCEPTION 'nfpa_check_undo';
  EXCEPTION WHEN OTHERS THEN
    IF SQLERRM <> 'nfpa_check_undo' THEN
      problems := problems || ('setup or follow-up failed: ' || SQLERRM);
    END IF;
  END;
  IF cardinality(problems) = 0 THEN
    IF expected ->> 'error' IS NOT NULL THEN
      IF err IS NULL THEN
        problems := problems || format('answered %s, expected an error holding %s', answer, expected ->> 'error');
      ELSIF strpos(lower(err), lower(expected ->> 'error')) = 0 THEN
        problems := problems || format('failed with %s, expected an error holding %s', err, expected ->> 'error');
      END IF;
    ELSIF err IS NOT NULL THEN
      problems := problems || ('failed: ' || err);
    ELSE
      problems := problems || nfpa_check_diff('answer', expected -> 'answer', answer, true);
    END IF;
    FOR i IN 0 .. json_array_length(expected -> 'after') - 1 LOOP
      problems := problems || nfpa_check_diff(p_after[i + 1], expected -> 'after' -> i, after[i + 1], false);
    END LOOP;
  END IF;
  INSERT INTO nfpa_check_results VALUES (p_label, problems);
  IF cardinality(problems) > 0 THEN
    RAISE WARNING 'FAIL %: %', p_label, array_to_string(problems, E'\n  ');
  END IF;
END
$$;

-- The verdict: a line per failed case, and an error (psql's exit status) when any failed.
CREATE FUNCTION nfpa_check_verdict() RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  total int; failed int;
BEGIN
  SELECT count(*), count(*) FILTER (WHERE cardinality(problems) > 0) INTO total, failed FROM nfpa_check_results;
  IF failed > 0 THEN
    RAISE EXCEPTION '% of % cases failed', failed, total;
  END IF;
  RETURN format('all %s cases passed', total);
END
$$;
