-- SP_512_ATU_STATUS_NF_PA
-- Parameters: solicit_embarque_container_id, agendamento_frac_id
-- Returns: retorno, Msg_Ret
-- Refreshes the invoice status after invoices were registered or deleted.
-- STATUS_NF of the shipment request (SOLICIT_EMBARQUE_CONTAINER) and of the
-- fractional-cargo scheduling (AGENDAMENTO_FRAC) means:
--   'C' notas fiscais cadastradas: at least one invoice is linked to it, that
--       is an invoice of a transport document linked to it through
--       DOCTO_TRANSP_SOLICIT_CONTAINER (request) or AGEND_FRAC_DOCTO_TRANSP
--       (scheduling);
--   'S' sem notas fiscais: no invoice is linked to it.
-- Each invoice linked to it gets NOTA_FISCAL.STATUS_NF 'C'. Either id may be
-- null; when both are given, both are refreshed. The dates of the rows are
-- not touched: the status follows from the invoices, it is not a change by
-- the user. Answers retorno 0.
-- Refuses with retorno 1 and the message for the user: both ids null; a
-- request given that is unknown; a scheduling given that is unknown. The
-- refusal is decided before the changes and kept in RECUSA_PROCEDURE for the
-- length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_ATU_STATUS_NF_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN :solicit_embarque_container_id IS NULL AND :agendamento_frac_id IS NULL
                   THEN 'Informe a solicitação de embarque ou o agendamento.'
                 WHEN :solicit_embarque_container_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1
                                        FROM SOLICIT_EMBARQUE_CONTAINER s
                                       WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id)
                   THEN 'Solicitação de embarque não cadastrada.'
                 WHEN :agendamento_frac_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1 FROM AGENDAMENTO_FRAC a WHERE a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id)
                   THEN 'Agendamento não cadastrado.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
UPDATE SOLICIT_EMBARQUE_CONTAINER
   SET STATUS_NF = CASE
                     WHEN EXISTS (SELECT 1
                                    FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                    JOIN NOTA_FISCAL nf ON nf.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID
                                   WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = SOLICIT_EMBARQUE_CONTAINER.SOLICIT_EMBARQUE_CONTAINER_ID)
                       THEN 'C'
                     ELSE 'S'
                   END
 WHERE SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ATU_STATUS_NF_PA');
UPDATE AGENDAMENTO_FRAC
   SET STATUS_NF = CASE
                     WHEN EXISTS (SELECT 1
                                    FROM AGEND_FRAC_DOCTO_TRANSP l
                                    JOIN NOTA_FISCAL nf ON nf.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID
                                   WHERE l.AGENDAMENTO_FRAC_ID = AGENDAMENTO_FRAC.AGENDAMENTO_FRAC_ID)
                       THEN 'C'
                     ELSE 'S'
                   END
 WHERE AGENDAMENTO_FRAC_ID = :agendamento_frac_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ATU_STATUS_NF_PA');
UPDATE NOTA_FISCAL
   SET STATUS_NF = 'C'
 WHERE DOCTO_TRANSPORTE_ID IN (SELECT l.DOCTO_TRANSPORTE_ID
                                 FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
                               UNION
                               SELECT l.DOCTO_TRANSPORTE_ID
                                 FROM AGEND_FRAC_DOCTO_TRANSP l
                                WHERE l.AGENDAMENTO_FRAC_ID = :agendamento_frac_id)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ATU_STATUS_NF_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_ATU_STATUS_NF_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_ATU_STATUS_NF_PA';
