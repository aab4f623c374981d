-- SP_512_CONSISTE_NF_PA
-- Parameters: solicit_embarque_container_id, remetente_id, end_remetente_id, destinatario_id, end_destinatario_id, ie_remetente, ie_destinatario, lista_num_nf, lista_nf_id
-- Returns: retorno, Msg_Ret
-- The server's body of the procedure: the same statements as the shared file, with the
-- lists cut by string_to_array instead of a walk over their bytes. Each element is the text
-- between two commas, numbered from 1 in list order (POSICAO); the statements trim the
-- elements and skip the empty ones exactly as the shared body does, and a null list has no
-- elements.
-- An element of lista_nf_id is read as its leading integer, 0 when it has none, as the
-- embedded engine's CAST(... AS INTEGER) reads it; the server's cast would fail instead.
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_num_nf AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
),
PARTES_ID (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_nf_id AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
),
NUMEROS AS (
    SELECT c.POSICAO, TRIM(c.NUMERO) AS NUMERO
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
),
IDS AS (
    SELECT COALESCE(CAST(SUBSTRING(TRIM(c.NUMERO) FROM '^[+-]?[0-9]+') AS NUMERIC), 0) AS NOTA_FISCAL_ID
      FROM PARTES_ID c
     WHERE TRIM(c.NUMERO) <> ''
),
CANDIDATAS AS MATERIALIZED (
    SELECT DISTINCT TRIM(nf.NUM_NOTA_FISCAL) AS NUMERO
      FROM NOTA_FISCAL nf
      JOIN DOCTO_TRANSPORTE dt                ON dt.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID
      JOIN ENDERECO_PESSOA er                 ON er.ENDERECO_PESSOA_ID = dt.END_REMETENTE_ID
      JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l   ON l.DOCTO_TRANSPORTE_ID = dt.DOCTO_TRANSPORTE_ID
     WHERE er.PESSOA_ID = COALESCE(:remetente_id, (SELECT e.PESSOA_ID
                                                     FROM ENDERECO_PESSOA e
                                                    WHERE e.ENDERECO_PESSOA_ID = :end_remetente_id))
       AND (:solicit_embarque_container_id IS NULL
            OR l.SOLICIT_EMBARQUE_CONTAINER_ID <> :solicit_embarque_container_id)
       AND nf.NOTA_FISCAL_ID NOT IN (SELECT i.NOTA_FISCAL_ID FROM IDS i)
),
EM_OUTRO_CONTAINER AS (
    SELECT n.POSICAO, n.NUMERO
      FROM NUMEROS n
     WHERE n.NUMERO IN (SELECT c.NUMERO FROM CANDIDATAS c)
)
SELECT CASE WHEN q.NUMERO IS NULL THEN 0 ELSE 1 END AS retorno,
       CASE
         WHEN q.NUMERO IS NULL THEN NULL
         ELSE 'A Nota Fiscal ' || q.NUMERO || ' já está cadastrada para este Embarcador em outro container.'
       END                                          AS Msg_Ret
  FROM (SELECT (SELECT o.NUMERO
                  FROM EM_OUTRO_CONTAINER o
                 ORDER BY o.POSICAO
                 LIMIT 1) AS NUMERO) q;
