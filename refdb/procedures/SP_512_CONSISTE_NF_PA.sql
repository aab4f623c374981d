-- SP_512_CONSISTE_NF_PA
-- Parameters: solicit_embarque_container_id, remetente_id, end_remetente_id, destinatario_id, end_destinatario_id, ie_remetente, ie_destinatario, lista_num_nf, lista_nf_id
-- Returns: retorno, Msg_Ret
-- Checks the invoice numbers of a submission against the containers of the
-- shipper: an invoice number that the same shipper already registered on
-- another shipment request (another container) is refused. The invoices of the
-- given request itself are not looked at - repeats within the container are
-- the business of the registration - and neither are those of fractional-cargo
-- schedulings, which travel in no container of the shipper. With a null request
-- every request counts as another one.
-- lista_num_nf: the submission's invoice numbers, comma-separated without
-- blanks (null or empty: nothing to check); numbers are compared exactly,
-- surrounding blanks aside. lista_nf_id: the ids of the submission's invoices
-- already stored, comma-separated - those invoices are the submission's own and
-- never count against it.
-- The shipper is the party remetente_id, or, when that is null, the owner of the
-- address end_remetente_id; the invoice numbering is the shipper's, so
-- destinatario_id, end_destinatario_id, ie_remetente and ie_destinatario are
-- accepted for the caller and not used.
-- retorno 1 with the message for the user, naming the first number of the list
-- found in another container; retorno 0 and a null message otherwise. Always
-- answers one row.
-- Both lists are split in one pass over their bytes, and the shipper's invoices in other
-- containers are gathered once and matched as a set, so that the cost grows with the lists and
-- the shipper's invoices, not with their product. The list is split in one pass over its bytes: each step looks for the next comma in a
-- window of 256 bytes from PROXIMA (a longer number takes several steps), so a list of
-- 10,000 numbers costs 10,000 short steps. Commas are single bytes in UTF-8, so cutting the
-- bytes there never splits a character. INICIO is where the number being read starts.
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
PARTES_ID (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_nf_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_nf_id AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_nf_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_nf_id AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_nf_id AS BLOB)) THEN LENGTH(CAST(:lista_nf_id AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_nf_id AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_nf_id AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_nf_id AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_nf_id AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_nf_id AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES_ID p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_nf_id AS BLOB))
),
NUMEROS AS (
    SELECT c.POSICAO, TRIM(c.NUMERO) AS NUMERO
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
),
IDS AS (
    SELECT CAST(TRIM(c.NUMERO) AS INTEGER) AS NOTA_FISCAL_ID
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
