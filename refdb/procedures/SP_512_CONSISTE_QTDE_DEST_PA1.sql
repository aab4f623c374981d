-- SP_512_CONSISTE_QTDE_DEST_PA1
-- Parameters: solicit_embarque_container_id, booking_id, remetente_id, end_remetente_id, destinatario_id, end_destinatario_id, ie_remetente, ie_destinatario, flag_nf_gravada
-- Returns: retorno, Msg_Ret
-- Checks whether one more shipper/recipient pair may go into the container of a
-- shipment request. The limit is QTDE_MAX_DESTINATARIOS of the commercial
-- proposal behind the request's booking (the booking argument when the request
-- is unknown); a proposal without a limit - and an unknown booking - accepts
-- any number of pairs.
-- The pairs counted are those of the request's transport documents; with a null
-- request, those of every document of the booking (its own and those of its
-- requests). A pair is identified as SP_512_CON_EMB_DEST_PA lists it: the
-- shipper's address and state registration with the recipient's address and
-- state registration (a missing registration counts as empty). The pair of
-- the call is not "one more" when it is already there: same addresses, same
-- state registrations with blanks ignored, and the party ids, when given, the
-- owners of those addresses.
-- flag_nf_gravada 'S' (blanks and case ignored) says that some invoice of the
-- submission already has its transport document, that is the submission
-- revises a pair that already holds its place in the container: the call is
-- then accepted without counting, also when the header's addresses or state
-- registrations were corrected since. Any other value, or null, counts.
-- retorno 1 with the message for the user when the pair is new and the request
-- (or booking) already has as many pairs as the limit; retorno 0 and a null
-- message otherwise. Always answers one row.
WITH DOCTOS AS (
    SELECT dt.END_REMETENTE_ID, dt.IE_REMETENTE, dt.END_DESTINATARIO_ID, dt.IE_DESTINATARIO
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
PARES AS (
    SELECT DISTINCT d.END_REMETENTE_ID,
           COALESCE(d.IE_REMETENTE, '')    AS IE_REMETENTE,
           d.END_DESTINATARIO_ID,
           COALESCE(d.IE_DESTINATARIO, '') AS IE_DESTINATARIO
      FROM DOCTOS d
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
                 WHEN UPPER(TRIM(COALESCE(:flag_nf_gravada, ''))) = 'S'
                   THEN NULL
                 WHEN lim.QTDE_MAX IS NULL
                   THEN NULL
                 WHEN EXISTS (SELECT 1
                                FROM PARES pr
                                JOIN ENDERECO_PESSOA er ON er.ENDERECO_PESSOA_ID = pr.END_REMETENTE_ID
                                JOIN ENDERECO_PESSOA ed ON ed.ENDERECO_PESSOA_ID = pr.END_DESTINATARIO_ID
                               WHERE pr.END_REMETENTE_ID = :end_remetente_id
                                 AND pr.END_DESTINATARIO_ID = :end_destinatario_id
                                 AND REPLACE(pr.IE_REMETENTE, ' ', '') = REPLACE(COALESCE(:ie_remetente, ''), ' ', '')
                                 AND REPLACE(pr.IE_DESTINATARIO, ' ', '') = REPLACE(COALESCE(:ie_destinatario, ''), ' ', '')
                                 AND (:remetente_id IS NULL OR er.PESSOA_ID = :remetente_id)
                                 AND (:destinatario_id IS NULL OR ed.PESSOA_ID = :destinatario_id))
                   THEN NULL
                 WHEN (SELECT COUNT(*) FROM PARES) < lim.QTDE_MAX
                   THEN NULL
                 WHEN :solicit_embarque_container_id IS NULL
                   THEN 'Este booking já possui a quantidade máxima de ' || CAST(lim.QTDE_MAX AS VARCHAR(10)) || ' Remetente/Destinatário permitida pela proposta comercial. Não é possível incluir outro.'
                 ELSE 'Este container já possui a quantidade máxima de ' || CAST(lim.QTDE_MAX AS VARCHAR(10)) || ' Remetente/Destinatário permitida pela proposta comercial. Não é possível incluir outro.'
               END AS MSG_RET
          FROM LIMITE lim
)
SELECT CASE WHEN q.MSG_RET IS NULL THEN 0 ELSE 1 END AS retorno,
       q.MSG_RET                                     AS Msg_Ret
  FROM RESPOSTA q;
