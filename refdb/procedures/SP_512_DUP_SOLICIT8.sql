-- SP_512_DUP_SOLICIT8
-- Parameters: viagem_navio_id, num_container, tab_tipo_container_id, solicit_embarque_container_id, valor_adicional
-- Returns: retorno, Msg_Ret
-- Checks that a container number is not already on another shipment request
-- of the same voyage: one container cannot be shipped twice on one voyage.
-- Numbers are compared trimmed and in capitals. The voyage of a request is its
-- own VIAGEM_NAVIO_ID, or its booking's when the request names none. Every
-- request other than the one given counts - with a null request (a request
-- still being registered) every request of the voyage is another.
-- retorno 1 with the message for the user, naming the container, when it is
-- already there; retorno 0 and a null message otherwise, also when the voyage
-- or the number is missing. Always answers one row.
-- tab_tipo_container_id (sent as text) and valor_adicional (always null) are
-- accepted for the caller and not used: the type plays no part in the decision.
SELECT CASE WHEN q.QTDE > 0 THEN 1 ELSE 0 END AS retorno,
       CASE
         WHEN q.QTDE > 0
           THEN 'O container ' || UPPER(TRIM(:num_container)) || ' já está em outra solicitação de embarque desta viagem.'
       END AS Msg_Ret
  FROM (SELECT COUNT(*) AS QTDE
          FROM SOLICIT_EMBARQUE_CONTAINER s
          JOIN BOOKING b   ON b.BOOKING_ID = s.BOOKING_ID
          JOIN CONTAINER c ON c.CONTAINER_ID = s.CONTAINER_ID
         WHERE COALESCE(s.VIAGEM_NAVIO_ID, b.VIAGEM_NAVIO_ID) = :viagem_navio_id
           AND UPPER(TRIM(c.NUM_CONTAINER)) = UPPER(TRIM(:num_container))
           AND (:solicit_embarque_container_id IS NULL
                OR s.SOLICIT_EMBARQUE_CONTAINER_ID <> :solicit_embarque_container_id)) q;
