-- SP_512_CONSISTE_NF_PA_EDI
-- Parameters: solicit_embarque_container_id, lista_num_nf
-- Returns: retorno, Msg_Ret
-- The server's body of the procedure: the same statements as the shared file, with the
-- lists cut by string_to_array instead of a walk over their bytes. Each element is the text
-- between two commas, numbered from 1 in list order (POSICAO); the statements trim the
-- elements and skip the empty ones exactly as the shared body does, and a null list has no
-- elements.
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_num_nf AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
),
NUMEROS AS (
    SELECT c.POSICAO, TRIM(c.NUMERO) AS NUMERO
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
),
NA_SOLICITACAO AS (
    SELECT n.POSICAO, n.NUMERO
      FROM NUMEROS n
     WHERE n.NUMERO IN (SELECT TRIM(nf.NUM_NOTA_FISCAL)
                          FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                          JOIN NOTA_FISCAL nf ON nf.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID
                         WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id)
)
SELECT CASE WHEN q.NUMERO IS NULL THEN 0 ELSE 1 END AS retorno,
       CASE
         WHEN q.NUMERO IS NULL THEN NULL
         ELSE 'A Nota Fiscal ' || q.NUMERO || ' já está cadastrada neste container.'
       END                                          AS Msg_Ret
  FROM (SELECT (SELECT o.NUMERO
                  FROM NA_SOLICITACAO o
                 ORDER BY o.POSICAO
                 LIMIT 1) AS NUMERO) q;
