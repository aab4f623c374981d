-- SP_512_CON_PROP_PA
-- Parameters: booking_id
-- Returns: flag_container_proprio, TAB_TIPO_MODAL_TRANSPORTE_ID, tipo_proposta_id, flag_veic, flag_ncm, familia_produto_id
-- The commercial proposal behind a booking, as the registration rules need it:
-- own-container flag ('S': the container number is exempt from the length and
-- check-digit rules), transport modal (2 and 3 make the service order
-- compulsory), proposal type (95 frees the invoice number, 94 has its volume
-- checked), vehicle flag ('S': every invoice lists its vehicles), NCM flag
-- ('N': the NCM code is optional) and product family (44 frees the invoice
-- number). The booking's status plays no part.
-- No row for an unknown or null booking: the caller then keeps its own values.
SELECT pc.FLAG_CONTAINER_PROPRIO        AS flag_container_proprio,
       pc.TAB_TIPO_MODAL_TRANSPORTE_ID  AS TAB_TIPO_MODAL_TRANSPORTE_ID,
       pc.TIPO_PROPOSTA_ID              AS tipo_proposta_id,
       pc.FLAG_VEIC                     AS flag_veic,
       pc.FLAG_NCM                      AS flag_ncm,
       pc.FAMILIA_PRODUTO_ID            AS familia_produto_id
  FROM BOOKING b
  JOIN PROPOSTA_COMERCIAL pc ON pc.PROPOSTA_COMERCIAL_ID = b.PROPOSTA_COMERCIAL_ID
 WHERE b.BOOKING_ID = :booking_id;
