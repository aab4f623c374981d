-- SP_512_INC_ITEM_NF_VEIC_PA
-- Parameters: nota_fiscal_id, marca, contramarca, chassis, usuario_internet_id
-- Returns: retorno, Msg_Ret, item_nota_fiscal_id
-- Inserts a vehicle carried under an invoice: an item of TIPO_ITEM 'V' with
-- marca, contramarca and chassis (trimmed). Vehicle items share the item id
-- sequence with goods items; SP_512_CON_ITEM_NF_VEIC_PA lists them.
-- Answers retorno 0 and the new item's id.
-- Refuses with retorno 1, the message for the user and a null id: an unknown
-- invoice; an invoice of a request (or transport document) with a CTAC
-- already issued; a missing marca, contramarca or chassis; a marca or
-- contramarca over 30 or a chassis over 20 characters.
-- The refusal is decided before the insert and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_INC_ITEM_NF_VEIC_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1 FROM NOTA_FISCAL nf WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id)
                   THEN 'Nota Fiscal não cadastrada.'
                 WHEN EXISTS (SELECT 1
                                FROM NOTA_FISCAL nf
                                JOIN DOCTO_TRANSPORTE dt ON dt.DOCTO_TRANSPORTE_ID = nf.DOCTO_TRANSPORTE_ID
                               WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id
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
INSERT INTO ITEM_NOTA_FISCAL (NOTA_FISCAL_ID, TIPO_ITEM, MARCA, CONTRAMARCA, CHASSIS, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT nf.NOTA_FISCAL_ID, 'V', TRIM(:marca), TRIM(:contramarca), TRIM(:chassis), :usuario_internet_id, GETDATE()
  FROM NOTA_FISCAL nf
 WHERE nf.NOTA_FISCAL_ID = :nota_fiscal_id
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_INC_ITEM_NF_VEIC_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret,
       CASE
         WHEN r.RETORNO IS NULL
           THEN (SELECT MAX(i.ITEM_NOTA_FISCAL_ID)
                   FROM ITEM_NOTA_FISCAL i
                  WHERE i.NOTA_FISCAL_ID = :nota_fiscal_id
                    AND i.TIPO_ITEM = 'V'
                    AND i.MARCA = TRIM(:marca)
                    AND i.CONTRAMARCA = TRIM(:contramarca)
                    AND i.CHASSIS = TRIM(:chassis))
       END AS item_nota_fiscal_id
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_INC_ITEM_NF_VEIC_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_INC_ITEM_NF_VEIC_PA';
