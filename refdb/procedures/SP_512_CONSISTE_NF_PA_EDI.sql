-- SP_512_CONSISTE_NF_PA_EDI
-- Parameters: solicit_embarque_container_id, lista_num_nf
-- Returns: retorno, Msg_Ret
-- Checks, before EDI invoices are taken over into a shipment request, that
-- none of their numbers is already an invoice of the request: the same EDI
-- invoice taken over twice, or an invoice typed by hand before its EDI copy
-- arrived. Only the invoices of the transport documents linked to the request
-- count - other containers are the business of SP_512_CONSISTE_NF_PA.
-- lista_num_nf: the invoice numbers of the selected EDI invoices,
-- comma-separated without blanks; numbers are compared exactly, surrounding
-- blanks aside, and empty elements are skipped. The list is cut in one pass
-- over its bytes, as SP_512_CONSISTE_NF_PA does (a window of 256 bytes for
-- the next comma).
-- retorno 1 with the message for the user, naming the first number of the list
-- that the request already holds; retorno 0 and a null message otherwise. A
-- null request (a request yet to be created holds no invoice) or a null list
-- is accepted. Always answers one row.
-- The request's numbers are gathered once and looked up by each number of the
-- list, so a list of 10,000 numbers against a request of 10,000 invoices
-- costs about 20,000 steps, not 100 million.
WITH RECURSIVE PARTES (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_num_nf AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_num_nf AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_num_nf AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_num_nf AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_num_nf AS BLOB)) THEN LENGTH(CAST(:lista_num_nf AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_num_nf AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_num_nf AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_num_nf AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_num_nf AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_num_nf AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_num_nf AS BLOB))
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
