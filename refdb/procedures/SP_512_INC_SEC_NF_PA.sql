-- SP_512_INC_SEC_NF_PA
-- Parameters: booking_id, ordem_servico_id, viagem_navio_id, container_id, tara, lacre1, lacre2, lacre3, usuario_internet_id
-- Returns: retorno, Msg_Ret, SOLICIT_EMBARQUE_CONTAINER_ID
-- Inserts a container shipment request: booking, service order, voyage,
-- container, tare and the three seals of this shipment (lacre1 shipping line
-- into NUM_LACRE_CIA_MARITIMA, lacre2 Receita Federal into
-- NUM_LACRE_RECEITA_FEDERAL, lacre3 Ministerio da Saude into
-- NUM_LACRE_MIN_SAUDE; trimmed, a blank seal stored as null), with the user and
-- the date. STATUS_NF starts as 'S' (sem notas fiscais): the request has no
-- invoices yet. A null service order or voyage is stored as null (the
-- request then travels on its booking's voyage).
-- Answers retorno 0 and the new request's id.
-- Refuses with retorno 1, the message for the user and a null id: an unknown
-- (or null) booking; a service order that is not one of the booking's; an
-- unknown voyage; an unknown (or null) container; a seal over 20 characters.
-- The refusal is decided before the insert and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_INC_SEC_NF_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1 FROM BOOKING b WHERE b.BOOKING_ID = :booking_id)
                   THEN 'Booking não cadastrado.'
                 WHEN :ordem_servico_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1
                                        FROM ORDEM_SERVICO os
                                       WHERE os.ORDEM_SERVICO_ID = :ordem_servico_id
                                         AND os.BOOKING_ID = :booking_id)
                   THEN 'A Ordem de Serviço informada não pertence a este booking.'
                 WHEN :viagem_navio_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1 FROM VIAGEM_NAVIO vn WHERE vn.VIAGEM_NAVIO_ID = :viagem_navio_id)
                   THEN 'Viagem não cadastrada.'
                 WHEN NOT EXISTS (SELECT 1 FROM CONTAINER c WHERE c.CONTAINER_ID = :container_id)
                   THEN 'Container não cadastrado.'
                 WHEN LENGTH(TRIM(:lacre1)) > 20
                   THEN 'O lacre da companhia marítima deve ter no máximo 20 caracteres.'
                 WHEN LENGTH(TRIM(:lacre2)) > 20
                   THEN 'O lacre da Receita Federal deve ter no máximo 20 caracteres.'
                 WHEN LENGTH(TRIM(:lacre3)) > 20
                   THEN 'O lacre do Ministério da Saúde deve ter no máximo 20 caracteres.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
INSERT INTO SOLICIT_EMBARQUE_CONTAINER (BOOKING_ID, ORDEM_SERVICO_ID, VIAGEM_NAVIO_ID, CONTAINER_ID, TARA,
                                        NUM_LACRE_CIA_MARITIMA, NUM_LACRE_RECEITA_FEDERAL, NUM_LACRE_MIN_SAUDE,
                                        STATUS_NF, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT :booking_id, :ordem_servico_id, :viagem_navio_id, :container_id, :tara,
       NULLIF(TRIM(:lacre1), ''), NULLIF(TRIM(:lacre2), ''), NULLIF(TRIM(:lacre3), ''),
       'S', :usuario_internet_id, GETDATE()
  FROM (SELECT 1 AS UM) u
 WHERE NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_INC_SEC_NF_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret,
       CASE
         WHEN r.RETORNO IS NULL
           THEN (SELECT MAX(s.SOLICIT_EMBARQUE_CONTAINER_ID)
                   FROM SOLICIT_EMBARQUE_CONTAINER s
                  WHERE s.BOOKING_ID = :booking_id
                    AND s.CONTAINER_ID = :container_id)
       END AS SOLICIT_EMBARQUE_CONTAINER_ID
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_INC_SEC_NF_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_INC_SEC_NF_PA';
