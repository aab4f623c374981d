-- SP_512_CON_PORTOS_FRAC_PA
-- Parameters: agendamento_frac_id, end_destinatario_id
-- Returns: retorno, Msg_Ret, porto_origem_id, PORTO_DESTINO_ID
-- Ports of a fractional-cargo scheduling for one recipient, which become the
-- ports of the recipient's transport document: the origin is the scheduling's
-- PORTO_ORIGEM_ID; the destination is the scheduling's PORTO_DESTINO_ID or,
-- when the scheduling names none, the port that serves the municipality of the
-- recipient's address (MUNICIPIO.PORTO_ID) - null when that is unknown too.
-- retorno 0 and a null message with the ports; retorno 1, the message for the
-- user and null ports for an unknown (or null) scheduling. Always answers one
-- row.
SELECT CASE WHEN a.AGENDAMENTO_FRAC_ID IS NULL THEN 1 ELSE 0 END AS retorno,
       CASE WHEN a.AGENDAMENTO_FRAC_ID IS NULL THEN 'Agendamento não cadastrado.' END AS Msg_Ret,
       a.PORTO_ORIGEM_ID AS porto_origem_id,
       CASE
         WHEN a.AGENDAMENTO_FRAC_ID IS NOT NULL THEN COALESCE(a.PORTO_DESTINO_ID, m.PORTO_ID)
       END AS PORTO_DESTINO_ID
  FROM (SELECT 1 AS UM) u
  LEFT JOIN AGENDAMENTO_FRAC a ON a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
  LEFT JOIN ENDERECO_PESSOA ep ON ep.ENDERECO_PESSOA_ID = :end_destinatario_id
  LEFT JOIN MUNICIPIO m        ON m.MUNICIPIO_ID = ep.MUNICIPIO_ID;
