-- SP_512_CON_UNIDADE_COBRANCA_PROP_PA
-- Parameters: booking_id, agendamento_frac_id, usuario_internet_id
-- Returns: TAB_UNIDADE_COBRANCA_ID, DESC_UNIDADE_COBRANCA, FLAG_CONSISTE_VOLUME
-- How the commercial proposal charges: its unit of charging and whether the
-- volume must then be checked (FLAG_CONSISTE_VOLUME 'S' when the price depends
-- on the volume). The proposal is the booking's; with a null booking it is the
-- one of the fractional-cargo scheduling - the proposal of the scheduling's
-- booking, or the scheduling's own proposal when it has no booking. A booking
-- that is given but unknown does not fall back on the scheduling.
-- A proposal without a unit of charging answers a null unit and 'N'.
-- No row when no proposal is found. Called with named parameters as well as
-- with EXEC; usuario_internet_id is accepted and not used.
SELECT u.TAB_UNIDADE_COBRANCA_ID              AS TAB_UNIDADE_COBRANCA_ID,
       u.DESC_UNIDADE_COBRANCA                AS DESC_UNIDADE_COBRANCA,
       COALESCE(u.FLAG_CONSISTE_VOLUME, 'N')  AS FLAG_CONSISTE_VOLUME
  FROM PROPOSTA_COMERCIAL pc
  LEFT JOIN TAB_UNIDADE_COBRANCA u ON u.TAB_UNIDADE_COBRANCA_ID = pc.TAB_UNIDADE_COBRANCA_ID
 WHERE pc.PROPOSTA_COMERCIAL_ID =
       CASE
         WHEN :booking_id IS NOT NULL
           THEN (SELECT b.PROPOSTA_COMERCIAL_ID
                   FROM BOOKING b
                  WHERE b.BOOKING_ID = :booking_id)
         ELSE (SELECT COALESCE(b.PROPOSTA_COMERCIAL_ID, a.PROPOSTA_COMERCIAL_ID)
                 FROM AGENDAMENTO_FRAC a
                 LEFT JOIN BOOKING b ON b.BOOKING_ID = a.BOOKING_ID
                WHERE a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id)
       END;
