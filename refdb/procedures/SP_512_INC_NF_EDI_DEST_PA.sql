-- SP_512_INC_NF_EDI_DEST_PA
-- Parameters: end_destinatario_id, end_remetente_id, booking_id, flag_redespachar, consignatario_id, end_consignatario_id, ie_destinatario, ie_remetente, usuario_internet_id
-- Returns: retorno, Msg_Ret, Docto_Transporte_ID
-- Inserts the recipient's transport document for one EDI invoice being taken
-- over, as SP_512_INC_NF_DEST_PA does for a typed invoice: the recipient's and
-- the shipper's addresses with their state registrations as typed (stored as
-- given), the booking, the re-dispatch flag with its consignee and the
-- consignee's address, with the user and the date. The document is marked as
-- created from EDI (FLAG_EDI 'S'); it has no ports (the takeover has none to
-- give), no CTAC and no totals: SP_512_ALT_VAL_NF_DEST_PA sums them once its
-- invoice is stored (SP_512_ALT_NOTA_FISCAL_PA_EDI). The document reaches its
-- request or scheduling through SP_512_INC_DOCTO_SOL_CONT_PA or
-- SP_512_INC_AGEND_FRAC_DOCTO_PA.
-- Answers retorno 0 and the new document's id.
-- Refuses with retorno 1, the message for the user and a null id, with the
-- messages of SP_512_INC_NF_DEST_PA: an unknown (or null) recipient or
-- shipper address; an unknown booking (a null booking is accepted: a
-- scheduling may have none yet); an unknown consignee; a consignee address
-- that is not an address of the consignee given (also when no consignee is
-- given); a state registration over 20 characters.
-- The refusal is decided before the insert and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_INC_NF_EDI_DEST_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1 FROM ENDERECO_PESSOA ep WHERE ep.ENDERECO_PESSOA_ID = :end_destinatario_id)
                   THEN 'Endereço do destinatário não cadastrado.'
                 WHEN NOT EXISTS (SELECT 1 FROM ENDERECO_PESSOA ep WHERE ep.ENDERECO_PESSOA_ID = :end_remetente_id)
                   THEN 'Endereço do remetente não cadastrado.'
                 WHEN :booking_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1 FROM BOOKING b WHERE b.BOOKING_ID = :booking_id)
                   THEN 'Booking não cadastrado.'
                 WHEN :consignatario_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1 FROM PESSOA p WHERE p.PESSOA_ID = :consignatario_id)
                   THEN 'Consignatário não cadastrado.'
                 WHEN :end_consignatario_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1
                                        FROM ENDERECO_PESSOA ep
                                       WHERE ep.ENDERECO_PESSOA_ID = :end_consignatario_id
                                         AND ep.PESSOA_ID = :consignatario_id)
                   THEN 'O endereço do consignatário não pertence ao consignatário informado.'
                 WHEN LENGTH(:ie_destinatario) > 20
                   THEN 'A Inscrição Estadual do destinatário deve ter no máximo 20 caracteres.'
                 WHEN LENGTH(:ie_remetente) > 20
                   THEN 'A Inscrição Estadual do remetente deve ter no máximo 20 caracteres.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
INSERT INTO DOCTO_TRANSPORTE (BOOKING_ID, END_REMETENTE_ID, IE_REMETENTE, END_DESTINATARIO_ID, IE_DESTINATARIO,
                              FLAG_REDESPACHAR, CONSIGNATARIO_ID, END_CONSIGNATARIO_ID, PORTO_ORIGEM_ID, PORTO_DESTINO_ID,
                              FLAG_EDI, FLAG_CTAC_EMITIDO, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT :booking_id, :end_remetente_id, :ie_remetente, :end_destinatario_id, :ie_destinatario,
       :flag_redespachar, :consignatario_id, :end_consignatario_id, NULL, NULL,
       'S', 'N', :usuario_internet_id, GETDATE()
  FROM (SELECT 1 AS UM) u
 WHERE NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_INC_NF_EDI_DEST_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret,
       CASE
         WHEN r.RETORNO IS NULL
           THEN (SELECT MAX(d.DOCTO_TRANSPORTE_ID)
                   -- The booking's documents, or those without a booking: two searches by
                   -- BOOKING_ID (IS NOT DISTINCT FROM is no search on the server, which would read
                   -- every document of the addresses instead, a number that grows with them).
                   FROM (SELECT dt.DOCTO_TRANSPORTE_ID
                           FROM DOCTO_TRANSPORTE dt
                          WHERE dt.BOOKING_ID = :booking_id
                            AND dt.END_DESTINATARIO_ID = :end_destinatario_id
                            AND dt.END_REMETENTE_ID = :end_remetente_id
                            AND dt.FLAG_EDI = 'S'
                         UNION ALL
                         SELECT dt.DOCTO_TRANSPORTE_ID
                           FROM DOCTO_TRANSPORTE dt
                          WHERE :booking_id IS NULL
                            AND dt.BOOKING_ID IS NULL
                            AND dt.END_DESTINATARIO_ID = :end_destinatario_id
                            AND dt.END_REMETENTE_ID = :end_remetente_id
                            AND dt.FLAG_EDI = 'S') d)
       END AS Docto_Transporte_ID
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_INC_NF_EDI_DEST_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_INC_NF_EDI_DEST_PA';
