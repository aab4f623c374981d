-- SP_512_VER_CTAC_EMITIDO_PA
-- Parameters: solicit_embarque_container_id, booking_id
-- Returns: retorno, Msg_Ret
-- Checks whether a CTAC was already issued for a transport document of the
-- request - once one is issued the request and its invoices may no longer
-- change. retorno 1 with the message for the user when one was issued,
-- retorno 0 and a null message otherwise. The booking is looked at only when
-- no request is given: then any document of the booking with a CTAC counts.
-- Always answers one row.
SELECT CASE WHEN q.QTDE_CTAC > 0 THEN 1 ELSE 0 END AS retorno,
       CASE
         WHEN q.QTDE_CTAC = 0 THEN NULL
         WHEN :solicit_embarque_container_id IS NULL
           THEN 'CTAC já emitido para este booking. Não é permitido alterar as Notas Fiscais.'
         ELSE 'CTAC já emitido para esta solicitação. Não é permitido alterar as Notas Fiscais.'
       END AS Msg_Ret
  FROM (SELECT COUNT(*) AS QTDE_CTAC
          FROM DOCTO_TRANSPORTE dt
         WHERE dt.FLAG_CTAC_EMITIDO = 'S'
           AND dt.DOCTO_TRANSPORTE_ID IN (SELECT l.DOCTO_TRANSPORTE_ID
                                            FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                           WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
                                          UNION
                                          SELECT b.DOCTO_TRANSPORTE_ID
                                            FROM DOCTO_TRANSPORTE b
                                           WHERE :solicit_embarque_container_id IS NULL
                                             AND b.BOOKING_ID = :booking_id)) q;
