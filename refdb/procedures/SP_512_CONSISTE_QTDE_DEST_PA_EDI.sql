-- SP_512_CONSISTE_QTDE_DEST_PA_EDI
-- Parameters: solicit_embarque_container_id, lista_destinatario_id, booking_id
-- Returns: retorno, Msg_Ret
-- Checks, before EDI invoices are taken over, whether their recipients fit the
-- container: the recipients already in it plus the new ones of the list may
-- not be more than QTDE_MAX_DESTINATARIOS of the commercial proposal behind
-- the request's booking (the booking argument when the request is null or
-- unknown). A proposal without a limit - and an unknown booking - accepts any
-- number of recipients.
-- Recipients are parties (PESSOA): the owners of the recipient addresses of
-- the transport documents linked to the request; with a null request, of every
-- document of the booking (its own and those of its requests). Unlike
-- SP_512_CONSISTE_QTDE_DEST_PA1, which counts shipper/recipient pairs, a
-- recipient is counted once whatever its address, state registration or
-- shipper.
-- lista_destinatario_id: the recipient ids of the selected EDI invoices,
-- comma-separated without blanks ('2,3'); a recipient listed twice, or already
-- in the container, is not a new one. Empty elements, and elements that are
-- not all digits, name no recipient. The list is cut in one pass over its
-- bytes, as SP_512_CONSISTE_NF_PA does (a window of 256 bytes for the next
-- comma).
-- retorno 1 with the message for the user, naming the limit, when there would
-- be more recipients than it allows; retorno 0 and a null message otherwise
-- (also for a null list). Always answers one row.
WITH RECURSIVE PARTES (POSICAO, INICIO, PROXIMA, NUMERO) AS (
    SELECT 0, 1, 1, CAST(NULL AS TEXT)
    UNION ALL
    SELECT p.POSICAO + 1,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_destinatario_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_destinatario_id AS BLOB), p.PROXIMA, 256), x'2C')
                ELSE p.INICIO END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_destinatario_id AS BLOB), p.PROXIMA, 256), x'2C') > 0 THEN p.PROXIMA + INSTR(SUBSTR(CAST(:lista_destinatario_id AS BLOB), p.PROXIMA, 256), x'2C')
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_destinatario_id AS BLOB)) THEN LENGTH(CAST(:lista_destinatario_id AS BLOB)) + 2
                ELSE p.PROXIMA + 256 END,
           CASE WHEN INSTR(SUBSTR(CAST(:lista_destinatario_id AS BLOB), p.PROXIMA, 256), x'2C') > 0
                  THEN CAST(SUBSTR(CAST(:lista_destinatario_id AS BLOB), p.INICIO, p.PROXIMA + INSTR(SUBSTR(CAST(:lista_destinatario_id AS BLOB), p.PROXIMA, 256), x'2C') - 1 - p.INICIO) AS TEXT)
                WHEN p.PROXIMA + 256 > LENGTH(CAST(:lista_destinatario_id AS BLOB))
                  THEN CAST(SUBSTR(CAST(:lista_destinatario_id AS BLOB), p.INICIO) AS TEXT) END
      FROM PARTES p
     WHERE p.PROXIMA <= LENGTH(CAST(:lista_destinatario_id AS BLOB))
),
NOVOS AS (
    SELECT CASE
             WHEN TRIM(TRIM(c.NUMERO), '0123456789') = '' AND LENGTH(TRIM(c.NUMERO)) <= 18
               THEN CAST(TRIM(c.NUMERO) AS BIGINT)
           END AS DESTINATARIO_ID
      FROM PARTES c
     WHERE TRIM(c.NUMERO) <> ''
),
DOCTOS AS (
    SELECT dt.END_DESTINATARIO_ID
      FROM DOCTO_TRANSPORTE dt
     WHERE dt.DOCTO_TRANSPORTE_ID IN (SELECT l.DOCTO_TRANSPORTE_ID
                                        FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                       WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
                                      UNION
                                      SELECT b.DOCTO_TRANSPORTE_ID
                                        FROM DOCTO_TRANSPORTE b
                                       WHERE :solicit_embarque_container_id IS NULL
                                         AND b.BOOKING_ID = :booking_id
                                      UNION
                                      SELECT l.DOCTO_TRANSPORTE_ID
                                        FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                        JOIN SOLICIT_EMBARQUE_CONTAINER s ON s.SOLICIT_EMBARQUE_CONTAINER_ID = l.SOLICIT_EMBARQUE_CONTAINER_ID
                                       WHERE :solicit_embarque_container_id IS NULL
                                         AND s.BOOKING_ID = :booking_id)
),
DESTINATARIOS AS (
    SELECT ed.PESSOA_ID AS DESTINATARIO_ID
      FROM DOCTOS d
     CROSS JOIN ENDERECO_PESSOA ed
     WHERE ed.ENDERECO_PESSOA_ID = d.END_DESTINATARIO_ID
    UNION
    SELECT n.DESTINATARIO_ID
      FROM NOVOS n
     WHERE n.DESTINATARIO_ID IS NOT NULL
),
LIMITE AS (
    SELECT MAX(p.QTDE_MAX_DESTINATARIOS) AS QTDE_MAX
      FROM BOOKING b
      JOIN PROPOSTA_COMERCIAL p ON p.PROPOSTA_COMERCIAL_ID = b.PROPOSTA_COMERCIAL_ID
     WHERE b.BOOKING_ID = COALESCE((SELECT s.BOOKING_ID
                                      FROM SOLICIT_EMBARQUE_CONTAINER s
                                     WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id),
                                   :booking_id)
),
-- Materialized: the answer reads MSG_RET twice, and a subquery in FROM would be copied into
-- both places, its checks made twice.
RESPOSTA AS MATERIALIZED (
        SELECT CASE
                 WHEN lim.QTDE_MAX IS NULL
                   THEN NULL
                 WHEN (SELECT COUNT(*) FROM DESTINATARIOS) <= lim.QTDE_MAX
                   THEN NULL
                 WHEN :solicit_embarque_container_id IS NULL
                   THEN 'A quantidade de destinatários ultrapassa o máximo de ' || CAST(lim.QTDE_MAX AS VARCHAR(10)) || ' permitido pela proposta comercial para este booking.'
                 ELSE 'A quantidade de destinatários ultrapassa o máximo de ' || CAST(lim.QTDE_MAX AS VARCHAR(10)) || ' permitido pela proposta comercial para este container.'
               END AS MSG_RET
          FROM LIMITE lim
)
SELECT CASE WHEN q.MSG_RET IS NULL THEN 0 ELSE 1 END AS retorno,
       q.MSG_RET                                     AS Msg_Ret
  FROM RESPOSTA q;
