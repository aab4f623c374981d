-- SP_512_CON_SEC_PA
-- Parameters: solicit_embarque_container_id
-- Returns: ordem_servico_id, num_os, booking_id, num_booking, viagem_navio_id, desc_viagem_navio, container_id, num_container, tab_tipo_container_id, tara, num_lacre_cia_maritima, num_lacre_receita_federal, num_lacre_min_saude, flag_veic
-- Head of a container shipment request: its service order, booking, voyage
-- (the request's, or the booking's when the request names none), container
-- with type and tare (the tare typed on the request, else the container's),
-- the three seals, and the vehicle flag of the proposal behind the booking.
-- No row for an unknown request.
SELECT s.ORDEM_SERVICO_ID           AS ordem_servico_id,
       os.NUM_OS                    AS num_os,
       s.BOOKING_ID                 AS booking_id,
       b.NUM_BOOKING                AS num_booking,
       vn.VIAGEM_NAVIO_ID           AS viagem_navio_id,
       vn.DESC_VIAGEM_NAVIO         AS desc_viagem_navio,
       s.CONTAINER_ID               AS container_id,
       c.NUM_CONTAINER              AS num_container,
       c.TAB_TIPO_CONTAINER_ID      AS tab_tipo_container_id,
       COALESCE(s.TARA, c.TARA)     AS tara,
       s.NUM_LACRE_CIA_MARITIMA     AS num_lacre_cia_maritima,
       s.NUM_LACRE_RECEITA_FEDERAL  AS num_lacre_receita_federal,
       s.NUM_LACRE_MIN_SAUDE        AS num_lacre_min_saude,
       pc.FLAG_VEIC                 AS flag_veic
  FROM SOLICIT_EMBARQUE_CONTAINER s
  JOIN BOOKING b                  ON b.BOOKING_ID = s.BOOKING_ID
  LEFT JOIN PROPOSTA_COMERCIAL pc ON pc.PROPOSTA_COMERCIAL_ID = b.PROPOSTA_COMERCIAL_ID
  LEFT JOIN ORDEM_SERVICO os      ON os.ORDEM_SERVICO_ID = s.ORDEM_SERVICO_ID
  LEFT JOIN VIAGEM_NAVIO vn       ON vn.VIAGEM_NAVIO_ID = COALESCE(s.VIAGEM_NAVIO_ID, b.VIAGEM_NAVIO_ID)
  LEFT JOIN CONTAINER c           ON c.CONTAINER_ID = s.CONTAINER_ID
 WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id;
