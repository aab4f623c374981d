-- SP_512_ALT_NF_DEST_PA
-- Parameters: docto_transporte_id, end_destinatario_id, end_remetente_id, booking_id, flag_redespachar, consignatario_id, end_consignatario_id, ie_destinatario, ie_remetente, usuario_internet_id, porto_origem_id, porto_destino_id
-- Returns: retorno, Msg_Ret
-- Alters a recipient's transport document after its header was corrected:
-- both addresses and state registrations, the booking, the re-dispatch flag
-- with its consignee and the consignee's address, and the ports are replaced
-- by the values given (stored as given, a null stored as null), with the user
-- and the date of the change. Totals, CTAC, EDI flag and the document it was
-- split from stay as they are. Answers retorno 0.
-- Refuses with retorno 1 and the message for the user: an unknown document; a
-- document with a CTAC issued, its own or that of any document of a request
-- it belongs to (a document without a request counts alone); an unknown (or
-- null) recipient or shipper address; then the refusals of
-- SP_512_INC_NF_DEST_PA: an unknown booking, an unknown consignee, a
-- consignee address that is not the consignee's, an unknown port, a state
-- registration over 20 characters.
-- The refusal is decided before the change and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_ALT_NF_DEST_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1 FROM DOCTO_TRANSPORTE dt WHERE dt.DOCTO_TRANSPORTE_ID = :docto_transporte_id)
                   THEN 'Documento de transporte não cadastrado.'
                 WHEN EXISTS (SELECT 1
                                FROM DOCTO_TRANSPORTE dt
                               WHERE dt.DOCTO_TRANSPORTE_ID = :docto_transporte_id
                                 AND (dt.FLAG_CTAC_EMITIDO = 'S'
                                      OR EXISTS (SELECT 1
                                                   FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                                   JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l2
                                                     ON l2.SOLICIT_EMBARQUE_CONTAINER_ID = l.SOLICIT_EMBARQUE_CONTAINER_ID
                                                   JOIN DOCTO_TRANSPORTE dt2 ON dt2.DOCTO_TRANSPORTE_ID = l2.DOCTO_TRANSPORTE_ID
                                                  WHERE l.DOCTO_TRANSPORTE_ID = dt.DOCTO_TRANSPORTE_ID
                                                    AND dt2.FLAG_CTAC_EMITIDO = 'S')))
                   THEN 'CTAC já emitido para este documento de transporte. Não é permitido alterá-lo.'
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
                 WHEN :porto_origem_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1 FROM PORTO p WHERE p.PORTO_ID = :porto_origem_id)
                   THEN 'Porto de origem não cadastrado.'
                 WHEN :porto_destino_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1 FROM PORTO p WHERE p.PORTO_ID = :porto_destino_id)
                   THEN 'Porto de destino não cadastrado.'
                 WHEN LENGTH(:ie_destinatario) > 20
                   THEN 'A Inscrição Estadual do destinatário deve ter no máximo 20 caracteres.'
                 WHEN LENGTH(:ie_remetente) > 20
                   THEN 'A Inscrição Estadual do remetente deve ter no máximo 20 caracteres.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
UPDATE DOCTO_TRANSPORTE
   SET END_DESTINATARIO_ID  = :end_destinatario_id,
       END_REMETENTE_ID     = :end_remetente_id,
       BOOKING_ID           = :booking_id,
       FLAG_REDESPACHAR     = :flag_redespachar,
       CONSIGNATARIO_ID     = :consignatario_id,
       END_CONSIGNATARIO_ID = :end_consignatario_id,
       IE_DESTINATARIO      = :ie_destinatario,
       IE_REMETENTE         = :ie_remetente,
       PORTO_ORIGEM_ID      = :porto_origem_id,
       PORTO_DESTINO_ID     = :porto_destino_id,
       USUARIO_INTERNET_ID  = :usuario_internet_id,
       DATA_ALTERACAO       = GETDATE()
 WHERE DOCTO_TRANSPORTE_ID = :docto_transporte_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ALT_NF_DEST_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_ALT_NF_DEST_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_ALT_NF_DEST_PA';
