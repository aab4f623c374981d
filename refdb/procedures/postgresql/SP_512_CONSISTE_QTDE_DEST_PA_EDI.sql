-- SP_512_CONSISTE_QTDE_DEST_PA_EDI
-- Parameters: solicit_embarque_container_id, lista_destinatario_id, booking_id
-- Returns: retorno, Msg_Ret
-- The server's body of the procedure: the same statements as the shared file, with the
-- lists cut by string_to_array instead of a walk over their bytes. Each element is the text
-- between two commas, numbered from 1 in list order (POSICAO); the statements trim the
-- elements and skip the empty ones exactly as the shared body does, and a null list has no
-- elements.
WITH PARTES (POSICAO, NUMERO) AS (
    SELECT u.POSICAO, u.NUMERO
      FROM unnest(string_to_array(CAST(:lista_destinatario_id AS TEXT), ',')) WITH ORDINALITY AS u (NUMERO, POSICAO)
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
