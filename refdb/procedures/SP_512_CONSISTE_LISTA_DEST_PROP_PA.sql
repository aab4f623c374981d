-- SP_512_CONSISTE_LISTA_DEST_PROP_PA
-- Parameters: booking_id, destinatario_id, end_destinatario_id
-- Returns: retorno, Msg_Ret
-- Checks a recipient against the list of recipients of the commercial proposal
-- behind the booking (PROPOSTA_DESTINATARIO). A proposal without a list - and
-- an unknown or null booking - accepts any recipient. With a list, the
-- recipient must be on it; a list row that names an address accepts only that
-- address, a row without one accepts the recipient's own addresses (or no
-- address given).
-- retorno 1 with the message for the user when the recipient, or its address,
-- is not on the list; retorno 0 and a null message otherwise. Always answers
-- one row.
SELECT CASE WHEN q.MSG_RET IS NULL THEN 0 ELSE 1 END AS retorno,
       q.MSG_RET                                     AS Msg_Ret
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1
                                    FROM BOOKING b
                                    JOIN PROPOSTA_DESTINATARIO pd ON pd.PROPOSTA_COMERCIAL_ID = b.PROPOSTA_COMERCIAL_ID
                                   WHERE b.BOOKING_ID = :booking_id)
                   THEN NULL
                 WHEN NOT EXISTS (SELECT 1
                                    FROM BOOKING b
                                    JOIN PROPOSTA_DESTINATARIO pd ON pd.PROPOSTA_COMERCIAL_ID = b.PROPOSTA_COMERCIAL_ID
                                   WHERE b.BOOKING_ID = :booking_id
                                     AND pd.DESTINATARIO_ID = :destinatario_id)
                   THEN 'O Destinatário informado não consta da lista de destinatários da proposta comercial deste booking.'
                 WHEN NOT EXISTS (SELECT 1
                                    FROM BOOKING b
                                    JOIN PROPOSTA_DESTINATARIO pd ON pd.PROPOSTA_COMERCIAL_ID = b.PROPOSTA_COMERCIAL_ID
                                   WHERE b.BOOKING_ID = :booking_id
                                     AND pd.DESTINATARIO_ID = :destinatario_id
                                     AND (pd.END_DESTINATARIO_ID = :end_destinatario_id
                                          OR (pd.END_DESTINATARIO_ID IS NULL
                                              AND (:end_destinatario_id IS NULL
                                                   OR EXISTS (SELECT 1
                                                                FROM ENDERECO_PESSOA ep
                                                               WHERE ep.ENDERECO_PESSOA_ID = :end_destinatario_id
                                                                 AND ep.PESSOA_ID = pd.DESTINATARIO_ID)))))
                   THEN 'O endereço do Destinatário informado não consta da lista de destinatários da proposta comercial deste booking.'
               END AS MSG_RET) q;
