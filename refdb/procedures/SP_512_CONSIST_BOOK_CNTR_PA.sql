-- SP_512_CONSIST_BOOK_CNTR_PA
-- Parameters: solicit_embarque_container_id, booking_id, container_id, ordem_servico_id
-- Returns: retorno, Msg_Ret
-- Checks that the booking, service order, shipment request and container of a
-- registration agree before anything is written for them. In order, retorno 1
-- with the message for the user for: an unknown (or null) booking; a service
-- order that is not one of the booking's (an unknown one included); a request
-- that is unknown or belongs to another booking; an unknown container.
-- A null service order, request or container is not checked: a new request has
-- no id yet, and modal 1 needs no service order. retorno 0 and a null message
-- otherwise. Always answers one row.
SELECT CASE WHEN q.MSG_RET IS NULL THEN 0 ELSE 1 END AS retorno,
       q.MSG_RET                                     AS Msg_Ret
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1 FROM BOOKING b WHERE b.BOOKING_ID = :booking_id)
                   THEN 'Booking não cadastrado.'
                 WHEN :ordem_servico_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1
                                        FROM ORDEM_SERVICO os
                                       WHERE os.ORDEM_SERVICO_ID = :ordem_servico_id
                                         AND os.BOOKING_ID = :booking_id)
                   THEN 'A Ordem de Serviço informada não pertence a este booking.'
                 WHEN :solicit_embarque_container_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1
                                        FROM SOLICIT_EMBARQUE_CONTAINER s
                                       WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id)
                   THEN 'Solicitação de embarque não cadastrada.'
                 WHEN :solicit_embarque_container_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1
                                        FROM SOLICIT_EMBARQUE_CONTAINER s
                                       WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
                                         AND s.BOOKING_ID = :booking_id)
                   THEN 'A solicitação de embarque informada não pertence a este booking.'
                 WHEN :container_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1 FROM CONTAINER c WHERE c.CONTAINER_ID = :container_id)
                   THEN 'Container não cadastrado.'
               END AS MSG_RET) q;
