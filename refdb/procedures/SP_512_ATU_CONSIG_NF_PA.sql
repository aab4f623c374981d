-- SP_512_ATU_CONSIG_NF_PA
-- Parameters: solicit_embarque_container_id, consignatario_id, end_consignatario_id, flag_redespachar, agendamento_frac_id
-- Returns: retorno, Msg_Ret
-- Records the re-dispatch of a registration: the re-dispatch flag, the
-- consignee and the consignee's address (stored as given, a null stored as
-- null) go on the shipment request - or, when no request is given, on the
-- fractional-cargo scheduling - and on every transport document linked to it
-- (through DOCTO_TRANSP_SOLICIT_CONTAINER or AGEND_FRAC_DOCTO_TRANSP), with
-- the date of the change. A request given wins: the scheduling is then not
-- looked at. Answers retorno 0.
-- Refuses with retorno 1 and the message for the user: neither a request nor
-- a scheduling; an unknown request (when given) or an unknown scheduling
-- (when no request is given); an unknown consignee; a consignee address that
-- is not an address of the consignee given (also when no consignee is given).
-- The refusal is decided before the changes and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_ATU_CONSIG_NF_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN :solicit_embarque_container_id IS NULL AND :agendamento_frac_id IS NULL
                   THEN 'Informe a solicitação de embarque ou o agendamento.'
                 WHEN :solicit_embarque_container_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1
                                        FROM SOLICIT_EMBARQUE_CONTAINER s
                                       WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id)
                   THEN 'Solicitação de embarque não cadastrada.'
                 WHEN :solicit_embarque_container_id IS NULL
                      AND NOT EXISTS (SELECT 1 FROM AGENDAMENTO_FRAC a WHERE a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id)
                   THEN 'Agendamento não cadastrado.'
                 WHEN :consignatario_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1 FROM PESSOA p WHERE p.PESSOA_ID = :consignatario_id)
                   THEN 'Consignatário não cadastrado.'
                 WHEN :end_consignatario_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1
                                        FROM ENDERECO_PESSOA ep
                                       WHERE ep.ENDERECO_PESSOA_ID = :end_consignatario_id
                                         AND ep.PESSOA_ID = :consignatario_id)
                   THEN 'O endereço do consignatário não pertence ao consignatário informado.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
UPDATE SOLICIT_EMBARQUE_CONTAINER
   SET FLAG_REDESPACHAR     = :flag_redespachar,
       CONSIGNATARIO_ID     = :consignatario_id,
       END_CONSIGNATARIO_ID = :end_consignatario_id,
       DATA_ALTERACAO       = GETDATE()
 WHERE SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ATU_CONSIG_NF_PA');
UPDATE AGENDAMENTO_FRAC
   SET FLAG_REDESPACHAR     = :flag_redespachar,
       CONSIGNATARIO_ID     = :consignatario_id,
       END_CONSIGNATARIO_ID = :end_consignatario_id,
       DATA_ALTERACAO       = GETDATE()
 WHERE AGENDAMENTO_FRAC_ID = :agendamento_frac_id
   AND :solicit_embarque_container_id IS NULL
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ATU_CONSIG_NF_PA');
UPDATE DOCTO_TRANSPORTE
   SET FLAG_REDESPACHAR     = :flag_redespachar,
       CONSIGNATARIO_ID     = :consignatario_id,
       END_CONSIGNATARIO_ID = :end_consignatario_id,
       DATA_ALTERACAO       = GETDATE()
 WHERE DOCTO_TRANSPORTE_ID IN (SELECT l.DOCTO_TRANSPORTE_ID
                                 FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
                               UNION
                               SELECT l.DOCTO_TRANSPORTE_ID
                                 FROM AGEND_FRAC_DOCTO_TRANSP l
                                WHERE :solicit_embarque_container_id IS NULL
                                  AND l.AGENDAMENTO_FRAC_ID = :agendamento_frac_id)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ATU_CONSIG_NF_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_ATU_CONSIG_NF_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_ATU_CONSIG_NF_PA';
