-- SP_512_ALT_SEC_NF_PA
-- Parameters: solicit_embarque_container_id, container_id, tara, lacre1, lacre2, lacre3, usuario_internet_id
-- Returns: retorno, Msg_Ret
-- Alters the container, the tare and the three seals of a shipment request
-- (lacre1 shipping line, lacre2 Receita Federal, lacre3 Ministerio da Saude):
-- all are replaced by the values given - a null tare or a null or blank seal
-- is stored as null, seals are trimmed - with the user and the date of the
-- change. Answers retorno 0.
-- Refuses with retorno 1 and the message for the user: an unknown request; an
-- unknown (or null) container; a request with a CTAC issued for any of its
-- transport documents (the request may no longer change); a seal over 20
-- characters. The refusal is decided before the change and kept in
-- RECUSA_PROCEDURE for the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_ALT_SEC_NF_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1
                                    FROM SOLICIT_EMBARQUE_CONTAINER s
                                   WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id)
                   THEN 'Solicitação de embarque não cadastrada.'
                 WHEN NOT EXISTS (SELECT 1 FROM CONTAINER c WHERE c.CONTAINER_ID = :container_id)
                   THEN 'Container não cadastrado.'
                 WHEN EXISTS (SELECT 1
                                FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                JOIN DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = l.DOCTO_TRANSPORTE_ID
                               WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
                                 AND dt.FLAG_CTAC_EMITIDO = 'S')
                   THEN 'CTAC já emitido para esta solicitação. Não é permitido alterar a solicitação de embarque.'
                 WHEN LENGTH(TRIM(:lacre1)) > 20
                   THEN 'O lacre da companhia marítima deve ter no máximo 20 caracteres.'
                 WHEN LENGTH(TRIM(:lacre2)) > 20
                   THEN 'O lacre da Receita Federal deve ter no máximo 20 caracteres.'
                 WHEN LENGTH(TRIM(:lacre3)) > 20
                   THEN 'O lacre do Ministério da Saúde deve ter no máximo 20 caracteres.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
UPDATE SOLICIT_EMBARQUE_CONTAINER
   SET CONTAINER_ID              = :container_id,
       TARA                      = :tara,
       NUM_LACRE_CIA_MARITIMA    = NULLIF(TRIM(:lacre1), ''),
       NUM_LACRE_RECEITA_FEDERAL = NULLIF(TRIM(:lacre2), ''),
       NUM_LACRE_MIN_SAUDE       = NULLIF(TRIM(:lacre3), ''),
       USUARIO_INTERNET_ID       = :usuario_internet_id,
       DATA_ALTERACAO            = GETDATE()
 WHERE SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ALT_SEC_NF_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_ALT_SEC_NF_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_ALT_SEC_NF_PA';
