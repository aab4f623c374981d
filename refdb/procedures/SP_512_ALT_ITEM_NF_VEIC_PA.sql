-- SP_512_ALT_ITEM_NF_VEIC_PA
-- Parameters: item_nota_fiscal_id, marca, contramarca, chassis, usuario_internet_id
-- Returns: retorno, Msg_Ret
-- Alters a vehicle item of an invoice: marca, contramarca and chassis
-- (trimmed) are replaced by the values given, with the user and the date of
-- the change. Answers retorno 0.
-- Refuses with retorno 1 and the message for the user: an unknown item id,
-- or the id of a goods item (SP_512_ALT_ITEM_NF_PA1 alters those); a vehicle
-- of an invoice whose request (or transport document) already has a CTAC
-- issued; a missing marca, contramarca or chassis; a marca or contramarca
-- over 30 or a chassis over 20 characters.
-- The refusal is decided before the change and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_ALT_ITEM_NF_VEIC_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1
                                    FROM ITEM_NOTA_FISCAL i
                                   WHERE i.ITEM_NOTA_FISCAL_ID = :item_nota_fiscal_id
                                     AND i.TIPO_ITEM = 'V')
                   THEN 'Veículo da Nota Fiscal não cadastrado.'
                 WHEN EXISTS (SELECT 1
                                FROM ITEM_NOTA_FISCAL i
                                JOIN NOTA_FISCAL nf      ON nf.NOTA_FISCAL_ID = i.NOTA_FISCAL_ID
                                JOIN DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID
                               WHERE i.ITEM_NOTA_FISCAL_ID = :item_nota_fiscal_id
                                 AND (dt.FLAG_CTAC_EMITIDO = 'S'
                                      OR EXISTS (SELECT 1
                                                   FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                                                   JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l2
                                                     ON l2.SOLICIT_EMBARQUE_CONTAINER_ID = l.SOLICIT_EMBARQUE_CONTAINER_ID
                                                   JOIN DOCTO_TRANSPORTE dt2 ON dt2.DOCTO_TRANSPORTE_ID = l2.DOCTO_TRANSPORTE_ID
                                                  WHERE l.DOCTO_TRANSPORTE_ID = dt.DOCTO_TRANSPORTE_ID
                                                    AND dt2.FLAG_CTAC_EMITIDO = 'S')))
                   THEN 'CTAC já emitido para esta Nota Fiscal. Não é permitido alterar os seus veículos.'
                 WHEN COALESCE(TRIM(:marca), '') = ''
                   THEN 'Informe a Marca do veículo.'
                 WHEN COALESCE(TRIM(:contramarca), '') = ''
                   THEN 'Informe a Contramarca do veículo.'
                 WHEN COALESCE(TRIM(:chassis), '') = ''
                   THEN 'Informe o Chassis do veículo.'
                 WHEN LENGTH(TRIM(:marca)) > 30
                   THEN 'A Marca do veículo deve ter no máximo 30 caracteres.'
                 WHEN LENGTH(TRIM(:contramarca)) > 30
                   THEN 'A Contramarca do veículo deve ter no máximo 30 caracteres.'
                 WHEN LENGTH(TRIM(:chassis)) > 20
                   THEN 'O Chassis do veículo deve ter no máximo 20 caracteres.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
UPDATE ITEM_NOTA_FISCAL
   SET MARCA               = TRIM(:marca),
       CONTRAMARCA         = TRIM(:contramarca),
       CHASSIS             = TRIM(:chassis),
       USUARIO_INTERNET_ID = :usuario_internet_id,
       DATA_ALTERACAO      = GETDATE()
 WHERE ITEM_NOTA_FISCAL_ID = :item_nota_fiscal_id
   AND TIPO_ITEM = 'V'
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_ALT_ITEM_NF_VEIC_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_ALT_ITEM_NF_VEIC_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_ALT_ITEM_NF_VEIC_PA';
